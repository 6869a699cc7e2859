// Keeps what an import is about to change and puts it back when the import fails.
#include "changejournal.h"

#include <windows.h>

#include "file.h"
#include "handle.h"
#include "paths.h"
#include "text.h"

namespace journal {

std::wstring OutermostMissingFolder(const std::wstring& folder, ExistsFn exists) {
  std::wstring current = folder;
  NormalizeFolder(current);
  std::wstring missing;
  while (!current.empty() && !exists(current)) {
    missing = current;
    std::wstring parent;
    GetParentFolder(current, parent);
    current = parent;
  }
  return missing;
}

}  // namespace journal

namespace {

std::wstring WithoutTrailingBackslash(std::wstring folder) {
  if (text::EndsWith(folder, L'\\')) folder.pop_back();
  return folder;
}

bool ReadWhole(const std::wstring& path, std::string& bytes) {
  CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7fffffff) return false;
  bytes.resize(size_t(size.QuadPart));
  DWORD got = 0;
  return bytes.empty() ||
         (ReadFile(file.Get(), &bytes[0], DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
}

// A file that could not be written back (it is read-only, say) is still fine when
// the failed import never changed it.
bool SameContents(const std::wstring& a, const std::wstring& b) {
  std::string x, y;
  return ReadWhole(a, x) && ReadWhole(b, y) && x == y;
}

bool CopyFileBack(const std::wstring& copy, const std::wstring& path) {
  return CopyFileW(copy.c_str(), path.c_str(), FALSE) || SameContents(copy, path);
}

// Copies every file and folder of source into destination (both in folder form).
// `restoring` tolerates files that cannot be replaced but are unchanged; the walk
// goes on after a failure so that as much as possible is put back.
bool CopyTree(const std::wstring& source, const std::wstring& destination, bool restoring) {
  bool ok = true;
  CFileFind finder;
  bool more = finder.FindFile(source + L"*.*");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    std::wstring name = finder.GetFileName();
    if (finder.IsDirectory()) {
      CreateDirectoryW((destination + name).c_str(), nullptr);
      if (!CopyTree(source + name + L"\\", destination + name + L"\\", restoring)) ok = false;
    } else if (restoring ? !CopyFileBack(source + name, destination + name)
                         : !CopyFileW((source + name).c_str(), (destination + name).c_str(), TRUE)) {
      ok = false;
      if (!restoring) break;
    }
  }
  return ok;
}

bool FolderExists(const std::wstring& folder) { return DirectoryExists(folder); }

}  // namespace

CChangeJournal::~CChangeJournal() { Discard(); }

bool CChangeJournal::IsRecorded(const std::wstring& path) const {
  auto candidates = recordsByPath_.equal_range(text::FoldNoCase(path));
  for (auto it = candidates.first; it != candidates.second; ++it)
    if (text::EqualNoCase(records_[it->second].path, path)) return true;
  return false;
}

void CChangeJournal::Add(Kind kind, const std::wstring& path, const std::wstring& copy) {
  records_.push_back({kind, path, copy});
  recordsByPath_.emplace(text::FoldNoCase(path), records_.size() - 1);
}

std::wstring CChangeJournal::NextCopyPath() { return store_.Path() + text::Format(L"%u", ++copies_); }

bool CChangeJournal::KeepFolder(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  if (existingFolders_.count(dir) != 0) return true;
  std::wstring missing = journal::OutermostMissingFolder(dir, FolderExists);
  if (missing.empty()) {
    existingFolders_.insert(dir);
    return true;
  }
  if (IsRecorded(missing)) return true;
  Add(Kind::AbsentFolder, missing, std::wstring());
  return true;
}

bool CChangeJournal::Keep(const std::wstring& path) {
  if (IsRecorded(path)) return true;
  std::wstring folder;
  GetFolderOfPath(path, folder);
  // Every path the import changes is absolute; no folder means one too long to split, whose
  // new folders could not be noted for removal.
  if (folder.empty() || !KeepFolder(folder)) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    Add(Kind::AbsentFile, path, std::wstring());
    return true;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  if (!store_.IsCreated() && !store_.Create()) return false;
  std::wstring copy = NextCopyPath();
  if (!CopyFileW(path.c_str(), copy.c_str(), TRUE)) return false;
  Add(Kind::File, path, copy);
  return true;
}

bool CChangeJournal::KeepTree(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  if (dir.empty()) return false;
  // The tree is about to go: none of its folders may pass as existing any longer.
  existingFolders_.clear();
  if (IsRecorded(dir)) return true;
  // A folder that is not there needs no copy: whatever is made in it later is
  // noted as new by Keep.
  if (!DirectoryExists(dir)) return true;
  if (!store_.IsCreated() && !store_.Create()) return false;
  std::wstring copy = NextCopyPath();
  if (!CreateDirectoryW(copy.c_str(), nullptr)) return false;
  copy += L"\\";
  if (!CopyTree(dir, copy, false)) return false;
  Add(Kind::Tree, dir, copy);
  return true;
}

bool CChangeJournal::Restore(const Record& record) {
  switch (record.kind) {
    case Kind::File:
      return CopyFileBack(record.copy, record.path);
    case Kind::AbsentFile:
      if (GetFileAttributesW(record.path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
      return DeleteFileW(record.path.c_str()) != 0;
    case Kind::Tree:
      DeleteTree(WithoutTrailingBackslash(record.path).c_str());
      CreateDirectoryTree(record.path, false);
      return CopyTree(record.copy, record.path, true);
    case Kind::AbsentFolder:
      DeleteTree(WithoutTrailingBackslash(record.path).c_str());
      return !DirectoryExists(record.path);
  }
  return false;
}

bool CChangeJournal::RestoreAll() {
  existingFolders_.clear();
  bool ok = true;
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    if (!Restore(*it)) ok = false;
  return ok;
}

void CChangeJournal::Discard() {
  store_.Remove();
  records_.clear();
  recordsByPath_.clear();
  existingFolders_.clear();
  copies_ = 0;
}

void CChangeJournal::Abandon() {
  store_.Release();
  records_.clear();
  recordsByPath_.clear();
  existingFolders_.clear();
  copies_ = 0;
}
