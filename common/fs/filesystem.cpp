// The file-system layer: paths, the walker, entry and tree operations, with one link policy.
#include "filesystem.h"

#include <winioctl.h>
#include <winternl.h>

#include <cwctype>
#include <thread>

#include "foldertext.h"
#include "handle.h"
#include "text.h"

namespace fs {

// ---- paths ----------------------------------------------------------------------------

FolderPath::FolderPath(const std::wstring& text) : text_(text::Trim(text)) {
  for (auto& c : text_)
    if (c == L'/') c = L'\\';
  if (!text_.empty() && text_.back() != L'\\') text_ += L'\\';
}

FolderPath FolderPath::Absolute(const std::wstring& text) {
  const std::wstring trimmed = text::Trim(text);
  if (trimmed.empty()) return FolderPath();
  std::wstring full = FullPath(trimmed);
  return FolderPath(full.empty() ? trimmed : full);
}

std::wstring FolderPath::Bare() const {
  if (text_.empty()) return text_;
  // A drive root names itself only with its backslash.
  if (text_.size() == 3 && text_[1] == L':') return text_;
  return text_.substr(0, text_.size() - 1);
}

FolderPath FolderPath::Sub(const std::wstring& relative) const {
  size_t start = relative.find_first_not_of(L"\\/");
  if (start == std::wstring::npos) return *this;
  // Ended as a folder before it is trimmed: a name that ends with a space keeps it.
  const wchar_t last = relative.back();
  return FolderPath(text_ + relative.substr(start) + (last == L'\\' || last == L'/' ? L"" : L"\\"));
}

FolderPath FolderPath::Parent() const {
  std::wstring parent;
  GetParentFolder(text_, parent);
  return FolderPath(parent);
}

std::wstring FolderPath::Name() const {
  const std::wstring bare = Bare();
  size_t cut = bare.find_last_of(L"\\:");
  return cut == std::wstring::npos ? bare : bare.substr(cut + 1);
}

bool FolderPath::Contains(const FolderPath& inner) const {
  return !text_.empty() && inner.text_.size() >= text_.size() &&
         text::EqualNoCase(inner.text_.substr(0, text_.size()), text_);
}

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD length = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), &buffer[0], nullptr);
    if (length == 0) return std::wstring();
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.assign(length, L'\0');
  }
  return std::wstring();
}

bool HasNameThePlatformChanges(const std::wstring& path) {
  if (path.size() < 3 || !iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
  bool changed = false;
  for (size_t begin = 3; begin < path.size();) {
    size_t end = path.find(L'\\', begin);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring name = path.substr(begin, end - begin);
    // A step the platform resolves is no name of the path's own: such a path is not taken as it stands.
    if (name.empty() || name == L"." || name == L".." || name.find(L'/') != std::wstring::npos) return false;
    changed = changed || name.back() == L'.' || name.back() == L' ';
    begin = end + 1;
  }
  return changed;
}

std::wstring ForPlatform(const std::wstring& path) {
  return HasNameThePlatformChanges(path) ? L"\\\\?\\" + path : path;
}

std::wstring ModulePath(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD length = GetModuleFileNameW(module, &buffer[0], DWORD(buffer.size()));
    if (length == 0) return std::wstring();
    // A path cut to the buffer would name another file.
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.assign(buffer.size() * 2, L'\0');
  }
  return std::wstring();
}

FolderPath ModuleFolder(HMODULE module) {
  const std::wstring path = ModulePath(module);
  size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? FolderPath() : FolderPath(path.substr(0, cut + 1));
}

FolderPath TempFolder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(DWORD(buffer.size()), &buffer[0]);
  if (length == 0 || length >= buffer.size()) return FolderPath();
  return FolderPath(buffer.substr(0, length));
}

std::wstring NewTemporaryFile(const FolderPath& folder, const wchar_t* prefix) {
  // The name is folder + "XXXXXXXX.tmp" in a buffer of MAX_PATH. Windows refuses a longer
  // folder, but Wine writes past the buffer, and a package can ask for such a folder.
  if (folder.IsEmpty() || folder.Text().size() > MAX_PATH - 14) return std::wstring();
  wchar_t name[MAX_PATH];
  if (!GetTempFileNameW(folder.Text().c_str(), prefix, 0, name)) return std::wstring();
  return name;
}

// ---- what is where --------------------------------------------------------------------

Kind KindOf(const std::wstring& path, DWORD* attributes) {
  const DWORD a = GetFileAttributesW(ForPlatform(path).c_str());
  if (attributes) *attributes = a;
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Unknown;
  }
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::Link;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = 0;
  Kind kind = KindOf(path, &attributes);
  return kind == Kind::Folder || (kind == Kind::Link && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

bool FileSize(const std::wstring& path, ULONGLONG& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ForPlatform(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(ForPlatform(path).c_str()); }

bool SetAttributes(const std::wstring& path, DWORD attributes) {
  return SetFileAttributesW(ForPlatform(path).c_str(), attributes) != 0;
}

// ---- the walker -----------------------------------------------------------------------

bool ForEachEntry(const FolderPath& folder, const std::function<bool(const Entry&)>& visit) {
  // Without a folder the search would run in the current directory.
  if (folder.IsEmpty()) return false;
  WIN32_FIND_DATAW data;
  CScopedFind find(FindFirstFileExW(ForPlatform(folder.Text() + L"*").c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find.IsValid()) return false;
  do {
    const wchar_t* n = data.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    Entry entry;
    entry.name = n;
    entry.attributes = data.dwFileAttributes;
    entry.size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (!visit(entry)) return true;
  } while (FindNextFileW(find.Get(), &data));
  return true;
}

namespace {

bool WalkBelow(const FolderPath& root, const std::wstring& relative, bool foldersFirst,
               const std::function<bool(const std::wstring&, const Entry&)>& visit) {
  bool ok = true;
  bool listed = ForEachEntry(root.Sub(relative), [&](const Entry& entry) {
    if (entry.IsFolder()) {
      if (foldersFirst && !visit(relative, entry)) return ok = false;
      if (!WalkBelow(root, relative + entry.name + L"\\", foldersFirst, visit)) return ok = false;
      if (!foldersFirst && !visit(relative, entry)) return ok = false;
      return true;
    }
    if (!visit(relative, entry)) return ok = false;
    return true;
  });
  return listed && ok;
}

}  // namespace

bool WalkTree(const FolderPath& root, bool foldersFirst,
              const std::function<bool(const std::wstring& relativeFolder, const Entry&)>& visit) {
  if (root.IsEmpty()) return false;
  return WalkBelow(root, L"", foldersFirst, visit);
}

size_t CountFiles(const FolderPath& root) {
  size_t count = 0;
  WalkTree(root, true, [&](const std::wstring&, const Entry& entry) {
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    return true;
  });
  return count;
}

// ---- entries as themselves ------------------------------------------------------------

namespace {

// A full path as the platform names a file within its volume: without the drive, and a
// UNC path with one leading backslash.
std::wstring WithinVolume(const std::wstring& full) {
  if (full.size() >= 2 && full[1] == L':') return full.substr(2);
  if (full.compare(0, 2, L"\\\\") == 0) return full.substr(1);
  return full;
}

// A full path as it stands where the platform's path form would change a name of it; otherwise
// the platform's full path.
std::wstring FullPathAsItStands(const std::wstring& path) {
  return HasNameThePlatformChanges(path) ? path : FullPath(path);
}

// Every name of the path without the trailing dots and spaces the platform's path form strips.
std::wstring WithoutTrailingDotsAndSpaces(const std::wstring& path) {
  std::wstring plain;
  for (size_t begin = 0; begin <= path.size();) {
    size_t end = path.find(L'\\', begin);
    if (end == std::wstring::npos) end = path.size();
    std::wstring name = path.substr(begin, end - begin);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    plain += name;
    if (end < path.size()) plain += L'\\';
    begin = end + 1;
  }
  return plain;
}

// Renames the open entry to the full path `to`.
bool RenameTo(HANDLE handle, const std::wstring& to) {
  const std::wstring target = ForPlatform(to);
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
  memcpy(rename->FileName, target.c_str(), rename->FileNameLength);
  return SetFileInformationByHandle(handle, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

// Opens the entry at `path` itself: a link is opened as the link, not what it leads to.
HANDLE OpenItself(const std::wstring& path, DWORD access) {
  return CreateFileW(ForPlatform(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The handle is the entry at `path` when the platform names it by that path. Through a link,
// or where the platform opened what a link leads to, it names another place. (The file's name
// within its volume, not its final path: Wine gives no final path longer than MAX_PATH.)
// With exactName the entry's own name must also be spelled as on the disk, letter case included.
bool HandleIsAt(HANDLE handle, const std::wstring& path, bool exactName = false) {
  std::vector<BYTE> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, DWORD(buffer.size()))) return false;
  const std::wstring name = WithoutTrailingSeparator(std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)));
  const std::wstring full = FullPathAsItStands(path);
  if (full.empty()) return false;
  const std::wstring expected = WithoutTrailingSeparator(WithinVolume(full));
  auto matches = [exactName](const std::wstring& got, const std::wstring& want) {
    const size_t last = want.find_last_of(L'\\') + 1;
    return text::EqualNoCase(got, want) &&
           (!exactName || got.compare(last, std::wstring::npos, want, last, std::wstring::npos) == 0);
  };
  if (matches(name, expected)) return true;
  // Wine names such an entry without some of the trailing dots and spaces its names have.
  if (HasNameThePlatformChanges(full) &&
      matches(WithoutTrailingDotsAndSpaces(name), WithoutTrailingDotsAndSpaces(expected)))
    return true;
  if (exactName) return false;
  // The platform names files by their long names: a short (8.3) name on the way, as a
  // temporary folder often has on Windows, is the same place. Long names resolve no link.
  std::wstring longPath(full.size() + MAX_PATH, L'\0');
  DWORD length = GetLongPathNameW(full.c_str(), &longPath[0], DWORD(longPath.size()));
  if (length >= longPath.size()) {
    longPath.assign(length, L'\0');
    length = GetLongPathNameW(full.c_str(), &longPath[0], DWORD(longPath.size()));
  }
  if (length == 0 || length >= longPath.size()) return false;
  longPath.resize(length);
  return longPath != full && text::EqualNoCase(name, WithoutTrailingSeparator(WithinVolume(longPath)));
}

}  // namespace

std::wstring SpelledOnDisk(const std::wstring& path) {
  const std::wstring bare = WithoutTrailingSeparator(path);
  const size_t cut = bare.find_last_of(L'\\');
  // A pattern would list other names.
  if (cut == std::wstring::npos || bare.find_first_of(L"*?", cut) != std::wstring::npos) return path;
  WIN32_FIND_DATAW found;
  CScopedFind find(FindFirstFileExW(ForPlatform(bare).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                    nullptr, 0));
  if (!find.IsValid()) return path;
  return bare.substr(0, cut + 1) + found.cFileName + path.substr(bare.size());
}

bool SameEntry(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::wstring* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    File file;
    if (!file.OpenAs(ForPlatform(*paths[i]), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS) ||
        !file.Information(info[i]))
      return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool IsEntryItself(const std::wstring& path) {
  CScopedHandle handle(OpenItself(path, FILE_READ_ATTRIBUTES));
  return handle.IsValid() && HandleIsAt(handle.Get(), path);
}

bool HandleIsEntry(HANDLE handle, const std::wstring& path) { return HandleIsAt(handle, path); }

bool OpenFileAsNamed(const std::wstring& path, InFile& file) {
  if (file.Open(ForPlatform(path), FILE_SHARE_READ,
                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN) &&
      HandleIsAt(file.Handle(), path, true))
    return true;
  file.Close();
  return false;
}

bool OpenEntryItself(const std::wstring& path, DWORD access, CScopedHandle& entry) {
  entry.Reset(OpenItself(path, access));
  if (entry.IsValid() && HandleIsAt(entry.Get(), path)) return true;
  const DWORD error = entry.IsValid() ? ERROR_CANT_ACCESS_FILE : GetLastError();
  entry.Close();
  SetLastError(error);
  return false;
}

bool CreateNewFileAt(const std::wstring& path, OutFile& file) {
  if (!file.OpenAs(ForPlatform(path), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                   CREATE_NEW))
    return false;
  if (HandleIsAt(file.Handle(), path)) return true;
  // A link on the way took the new file elsewhere: it goes again, and nothing was written.
  file.DeleteOnClose();
  file.Close();
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return false;
}

bool OpenFolderItself(const std::wstring& folder, CScopedHandle& handle) {
  if (!OpenEntryItself(folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, handle))
    return false;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  handle.Close();
  SetLastError(ERROR_DIRECTORY);
  return false;
}

bool CreateNewFileIn(HANDLE folder, const std::wstring& name, OutFile& file) {
  file.Close();
  if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos || name.size() > 32767) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  UNICODE_STRING text{USHORT(name.size() * sizeof(wchar_t)), USHORT(name.size() * sizeof(wchar_t)),
                      const_cast<PWSTR>(name.c_str())};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE created = nullptr;
  const NTSTATUS status = NtCreateFile(&created, GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &io, nullptr,
                                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE,
                                       FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    SetLastError(RtlNtStatusToDosError(status));
    return false;
  }
  file.Attach(created);
  return true;
}

bool CanActOnItself(const std::wstring& path) {
  CScopedHandle handle(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES));
  return handle.IsValid() && HandleIsAt(handle.Get(), path);
}

bool RemoveEntry(const std::wstring& path, bool clearReadOnly) {
  DWORD attributes = 0;
  if (KindOf(path, &attributes) == Kind::Missing) return true;
  bool cleared = false;
  if (clearReadOnly && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // Wine will not open a read-only file for changing its attributes: the attribute goes by
    // path, once the path is shown to name the entry itself (the call follows links).
    if (!IsEntryItself(path)) {
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return false;
    }
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    cleared = SetFileAttributesW(ForPlatform(path).c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL) != 0;
  }
  CScopedHandle handle(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES));
  DWORD error = ERROR_CANT_ACCESS_FILE;
  if (handle.IsValid() && HandleIsAt(handle.Get(), path)) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(handle.Get(), FileDispositionInfo, &disposition, sizeof disposition)) return true;
    error = GetLastError();
  } else if (!handle.IsValid()) {
    error = GetLastError();
  }
  handle.Close();
  // Not deleted after all: the entry keeps the attribute it had.
  if (cleared) SetFileAttributesW(ForPlatform(path).c_str(), attributes);
  SetLastError(error);
  return false;
}

bool MoveEntry(const std::wstring& from, const std::wstring& to) {
  const std::wstring target = FullPathAsItStands(to);
  if (target.empty()) return false;
  CScopedHandle handle(OpenItself(from, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE));
  if (!handle.IsValid()) return false;
  if (!HandleIsAt(handle.Get(), from)) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
  }
  if (!RenameTo(handle.Get(), target)) return false;
  if (HandleIsAt(handle.Get(), target)) return true;
  // A link on the way to `to` took the entry elsewhere: it comes back where it was.
  RenameTo(handle.Get(), FullPathAsItStands(from));
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return false;
}

bool CreateFolders(const FolderPath& folder) {
  if (folder.IsEmpty()) return false;
  std::vector<FolderPath> missing;
  for (FolderPath f = folder; !f.IsEmpty() && !IsFolder(f.Bare()); f = f.Parent()) missing.push_back(f);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) CreateFolder(it->Bare());
  return IsFolder(folder.Bare());
}

bool CreateFolder(const std::wstring& path) {
  return CreateDirectoryW(ForPlatform(path).c_str(), nullptr) != 0;
}

bool CopyOneFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
  return CopyFileW(ForPlatform(from).c_str(), ForPlatform(to).c_str(), failIfExists ? TRUE : FALSE) != 0;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  InFile file;
  return file.Open(ForPlatform(path), FILE_SHARE_READ | FILE_SHARE_WRITE) && file.ReadWhole(bytes);
}

bool SameContents(const std::wstring& a, const std::wstring& b) {
  std::string x, y;
  return ReadWholeFile(a, x) && ReadWholeFile(b, y) && x == y;
}

bool LastWritten(const std::wstring& path, FILETIME& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ForPlatform(path).c_str(), GetFileExInfoStandard, &data)) return false;
  time = data.ftLastWriteTime;
  return true;
}

bool AppendFile::CreateNew(const std::wstring& path) {
  return file_.OpenAs(path, FILE_APPEND_DATA, FILE_SHARE_READ, CREATE_NEW);
}

namespace {

// A target that is read-only, a folder, or held by another program without letting others
// delete it cannot be replaced: it is refused up front, as Windows refuses it, before anything moves.
bool CanReplace(const std::wstring& target, DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  File probe;
  return probe.OpenAs(target, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      OPEN_EXISTING, 0);
}

}  // namespace

bool FlushFolder(const std::wstring& folder) {
  File handle;
  return handle.OpenAs(ForPlatform(folder), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS) &&
         handle.Flush();
}

bool PutInPlace(const std::wstring& temporary, const std::wstring& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !CanReplace(target, attributes)) return false;
  // One rename, which takes the target's place in one step: never a moment without the file, and
  // no name of its own left beside it (the platform's replacing call makes a backup name on Wine).
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  // A rename carries the new file's attributes, not the old one's.
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), attributes);
  return true;
}

bool PendingFile::Begin(const std::wstring& target, const std::wstring& temporary, bool goesWithProcess) {
  RollBack();
  target_ = FullPath(target);
  if (target_.empty()) return false;
  temporary_ = temporary;
  if (temporary_.empty()) {
    const size_t cut = target_.find_last_of(L'\\');
    if (cut == std::wstring::npos) return false;
    // The new file lies in the target's folder, so that the last step is a rename within
    // one volume and never a copy that could stop half-way.
    temporary_ = NewTemporaryFile(FolderPath(target_.substr(0, cut + 1)), L"cfg");
    if (temporary_.empty()) return false;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    // Who may write a file there but not delete it still gets it, only without the promise
    // that it goes with the program.
    if (!file_.OpenAs(temporary_, GENERIC_WRITE | DELETE, share, TRUNCATE_EXISTING) &&
        GetLastError() == ERROR_ACCESS_DENIED)
      file_.Create(temporary_, TRUNCATE_EXISTING, share);
    if (!file_.IsOpen()) {
      const DWORD error = GetLastError();
      DeleteFileW(temporary_.c_str());
      temporary_.clear();
      SetLastError(error);
      return false;
    }
  } else if (!CreateNewFileAt(temporary_, file_)) {
    temporary_.clear();
    return false;
  }
  goesWithProcess_ = goesWithProcess && file_.DeleteOnClose();
  error_ = ERROR_SUCCESS;
  return true;
}

bool PendingFile::Write(const void* data, size_t size) {
  if (!file_.IsOpen() || error_ != ERROR_SUCCESS) return false;
  if (file_.Write(data, size)) return true;
  error_ = GetLastError();
  return false;
}

bool PendingFile::Commit() {
  if (!file_.IsOpen()) return false;
  DWORD error = error_;
  if (error == ERROR_SUCCESS && !file_.Flush()) error = GetLastError();
  if (error == ERROR_SUCCESS && goesWithProcess_ && !file_.DeleteOnClose(false)) error = GetLastError();
  if (error != ERROR_SUCCESS) {
    RollBack();
    SetLastError(error);
    return false;
  }
  file_.Close();
  goesWithProcess_ = false;
  if (!PutInPlace(temporary_, target_)) {
    error = GetLastError();
    RollBack();
    SetLastError(error);
    return false;
  }
  temporary_.clear();
  return true;
}

void PendingFile::RollBack() {
  if (file_.IsOpen()) {
    if (!goesWithProcess_ && !file_.DeleteOnClose()) {
      file_.Close();
      DeleteFileW(temporary_.c_str());
    }
    file_.Close();
  } else if (!temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
  }
  temporary_.clear();
  goesWithProcess_ = false;
}

// ---- trees ----------------------------------------------------------------------------

namespace {

// Every entry below a folder, those in a folder before the folder itself. A read-only folder
// keeps its contents from being deleted as well: with clearReadOnly it is cleared on the way.
void ListForDeleting(const FolderPath& folder, bool clearReadOnly, std::vector<std::wstring>& leaves,
                     std::vector<std::wstring>& folders) {
  ForEachEntry(folder, [&](const Entry& entry) {
    const std::wstring path = folder.File(entry.name);
    if (!entry.IsFolder()) {
      leaves.push_back(path);
      return true;
    }
    if (clearReadOnly && (entry.attributes & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(ForPlatform(path).c_str(), entry.attributes & ~FILE_ATTRIBUTE_READONLY);
    ListForDeleting(folder.Sub(entry.name), clearReadOnly, leaves, folders);
    folders.push_back(path);
    return true;
  });
}

void DeleteBelow(const FolderPath& folder, bool clearReadOnly, TreeResult& result) {
  std::vector<std::wstring> leaves, folders;
  ListForDeleting(folder, clearReadOnly, leaves, folders);
  // Deleting a file costs the platform far more than listing it: two threads share the files
  // (every one of them deleted as itself, as ever); the folders go after, innermost first.
  std::vector<std::wstring> failedLeaves[2];
  auto deleteShare = [&](size_t first) {
    for (size_t i = first; i < leaves.size(); i += 2)
      if (!RemoveEntry(leaves[i], clearReadOnly)) failedLeaves[first].push_back(leaves[i]);
  };
  if (leaves.size() < 64) {
    deleteShare(0);
    deleteShare(1);
  } else {
    std::thread helper(deleteShare, 1);
    deleteShare(0);
    helper.join();
  }
  for (const auto& failed : failedLeaves) result.failed.insert(result.failed.end(), failed.begin(), failed.end());
  for (const std::wstring& path : folders)
    if (!RemoveEntry(path, clearReadOnly)) result.failed.push_back(path + L"\\");
}

// A link's own data, as the platform stores it, so that a copy can be made of the link.
bool CopyLink(const std::wstring& from, const std::wstring& to, DWORD attributes) {
  CScopedHandle source(OpenItself(from, FILE_READ_ATTRIBUTES | FILE_READ_EA));
  if (!source.IsValid() || !HandleIsAt(source.Get(), from)) return false;
  std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(source.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), DWORD(data.size()), &got,
                       nullptr))
    return false;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder ? !CreateFolder(to) : !OutFile().OpenAs(ForPlatform(to), GENERIC_WRITE, 0, CREATE_NEW, 0))
    return false;
  CScopedHandle target(OpenItself(to, GENERIC_WRITE));
  DWORD ignored = 0;
  if (target.IsValid() && DeviceIoControl(target.Get(), FSCTL_SET_REPARSE_POINT, data.data(), got, nullptr, 0,
                                          &ignored, nullptr))
    return true;
  target.Close();
  RemoveEntry(to, true);
  return false;
}

}  // namespace

TreeResult DeleteTree(const FolderPath& root, bool clearReadOnly) {
  TreeResult result;
  if (root.IsEmpty()) return result;
  const std::wstring bare = root.Bare();
  DWORD attributes = 0;
  switch (KindOf(bare, &attributes)) {
    case Kind::Missing:
      return result;
    case Kind::Folder:
      // Reached through a link, the tree is someone else's: nothing of it is touched.
      if (!IsEntryItself(bare)) break;
      if (clearReadOnly && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(ForPlatform(bare).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      DeleteBelow(root, clearReadOnly, result);
      if (!RemoveEntry(bare, clearReadOnly)) result.failed.push_back(root.Text());
      return result;
    default:
      // A link at the root goes as a link; a file there is not a tree to delete.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
          RemoveEntry(bare, clearReadOnly))
        return result;
      break;
  }
  result.failed.push_back(root.Text());
  return result;
}

TreeResult CopyTree(const FolderPath& source, const FolderPath& destination) {
  TreeResult result;
  const FolderPath from = FolderPath::Absolute(source.Text());
  const FolderPath to = FolderPath::Absolute(destination.Text());
  // A destination inside the source would copy the copy again and again.
  if (from.IsEmpty() || to.IsEmpty() || from.Contains(to) || KindOf(from.Bare()) != Kind::Folder ||
      !IsEntryItself(from.Bare()) || !CreateFolders(to)) {
    result.failed.push_back(source.Text());
    return result;
  }
  // Folder attributes go on last: a read-only folder would refuse its contents.
  std::vector<std::pair<std::wstring, DWORD>> folders;
  WalkTree(from, true, [&](const std::wstring& relative, const Entry& entry) {
    const std::wstring a = from.Text() + relative + entry.name, b = to.Text() + relative + entry.name;
    bool copied;
    if (entry.IsLink()) {
      copied = CopyLink(a, b, entry.attributes);
    } else if (entry.IsFolder()) {
      copied = CreateFolder(b) || IsFolder(b);
      if (copied) folders.emplace_back(b, entry.attributes);
    } else {
      copied = IsEntryItself(a) && CopyOneFile(a, b, false);
    }
    if (!copied) result.failed.push_back(a);
    return true;
  });
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    SetFileAttributesW(ForPlatform(it->first).c_str(), it->second);
  return result;
}

}  // namespace fs
