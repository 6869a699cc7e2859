// Default name, folder and extension checks of the package path.
#include "exportpath.h"

#include <windows.h>

#include "filesystem.h"
#include "foldertext.h"
#include "text.h"

namespace {
const wchar_t kEnterPath[] = L"Please enter a path and file name.";
const wchar_t kInvalidPath[] = L"Invalid path.";
// The package is written first to a temporary file "cfgXXXX.tmp" beside it, whose full
// name must fit the platform's 260 characters.
constexpr size_t kMaxPackageFolder = MAX_PATH - 14;
const wchar_t kPathTooLong[] =
    L"The path is too long. Choose a path of at most 259 characters, in a folder of at most 246.";
}  // namespace

std::wstring RequiredExportExtension(bool selfRunning) { return selfRunning ? L".exe" : L".dat"; }

// Each date part is zero-padded, so month 3 and day 7 become "03" and "07"; the extension follows
// the self-running choice.
std::wstring DefaultExportFileName(int year, int month, int day, bool selfRunning) {
  return text::Format(L"OPSettings_%04d%02d%02d", year, month, day) + RequiredExportExtension(selfRunning);
}

// The path is only ever changed by adding an extension. A path "C:\out\pkg" becomes
// "C:\out\pkg.exe" for a self-running package, "pkg.DAT" passes unchanged for a plain one, and
// "pkg.zip" is refused with the message naming the required extension.
bool CheckExportExtension(std::wstring& path, bool selfRunning, std::wstring& message) {
  const std::wstring required = RequiredExportExtension(selfRunning);
  std::wstring drive, folder, name, extension;
  SplitPath(path, drive, folder, name, extension);
  if (name.empty()) {
    message = kEnterPath;
    return false;
  }
  // Rebuilt from its parts, so a bare trailing dot is dropped: "pkg." becomes "pkg.exe", not
  // "pkg..exe".
  if (extension.empty() || extension == L".") {
    path = drive + folder + name + required;
    return true;
  }
  if (!text::EqualNoCase(extension, required)) {
    message = L"Only " + required + L" file can be exported.";
    return false;
  }
  return true;
}

FolderState ExamineExportFolder(std::wstring& folder) {
  std::wstring s = text::Trim(folder);
  // Judged before the full path is asked for, so an overlong entry never reaches fs::FullPath.
  if (s.size() >= MAX_PATH) return FolderState::Invalid;
  const std::wstring full = fs::FullPath(s);
  // An empty full path is taken as a failed conversion.
  if (full.empty() || full.size() >= MAX_PATH) return FolderState::Invalid;
  // Only a folder already given in the platform's own full form passes.
  if (!text::EqualNoCase(text::Trim(full), s)) return FolderState::Invalid;
  if (s.empty()) return FolderState::Invalid;
  // From here on the folder ends with a backslash, and the caller's copy is replaced with that
  // form even when the folder turns out missing.
  s = fs::FolderPath(s).Text();
  folder = s;

  // Existence is tested by making the folder current. The previous current folder is put back only
  // when it was read completely into the buffer.
  wchar_t current[MAX_PATH];
  DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, current);
  if (SetCurrentDirectoryW(s.c_str())) {
    if (currentLength > 0 && currentLength < MAX_PATH) SetCurrentDirectoryW(current);
    return FolderState::Usable;
  }
  // Only "not found" errors mean the folder may be created; any other failure, such as refused
  // access, makes it invalid.
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderState::Missing
                                                                        : FolderState::Invalid;
}

std::wstring CreateFolderQuestion(const std::wstring& folder) {
  return L"\"" + folder + L" is not exist.  Do you want to create the folder?";
}

bool ValidateExportFolder(const std::wstring& folder,
                          const std::function<bool(const std::wstring& question)>& confirmCreate) {
  std::wstring s = folder;
  switch (ExamineExportFolder(s)) {
    case FolderState::Usable:
      return true;
    case FolderState::Missing:
      // A declined question refuses the path and nothing is created.
      if (!confirmCreate(CreateFolderQuestion(s))) return false;
      fs::CreateFolders(fs::FolderPath(s));
      return true;
    // An invalid folder is never offered for creation.
    case FolderState::Invalid:
      break;
  }
  return false;
}

// The folder length counts the final separator. For "C:\a\b.dat" it is 5. A folder part longer
// than 246 characters is too long whatever the name, and a whole path of 260 or more is too long
// because the terminator must still fit.
bool IsExportPathTooLong(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  const size_t folderLength = cut == std::wstring::npos ? 0 : cut + 1;
  return path.size() >= MAX_PATH || folderLength > kMaxPackageFolder;
}

bool PrepareExportPath(std::wstring& path, bool selfRunning, const std::vector<GuardedPlace>& guarded,
                       const std::function<bool(const std::wstring& question)>& confirmCreate,
                       std::wstring& message) {
  if (path.empty()) {
    message = kEnterPath;
    return false;
  }
  // Judged before the path is split: the split gives up on overlong parts, and the user
  // would be told that no name was given.
  std::wstring completed = path, extensionMessage;
  // A copy is completed so that the length and guard checks see the name that will really be
  // written, while path itself stays as entered until the last step.
  const bool extensionKnown = CheckExportExtension(completed, selfRunning, extensionMessage);
  // When the extension is refused, only the path as entered is measured; its refusal message comes
  // from the final check.
  if (IsExportPathTooLong(path) || (extensionKnown && IsExportPathTooLong(completed))) {
    message = kPathTooLong;
    return false;
  }
  // The guard check runs before the folder check, so a missing folder at a guarded place is
  // refused before the user is asked to create it.
  if (extensionKnown) {
    message = RefuseGuardedOutput(completed, guarded);
    if (!message.empty()) return false;
  }
  std::wstring folder;
  // The folder is taken from the path as entered, which has the same folder as the completed one.
  GetFolderOfPath(path, folder);
  if (!ValidateExportFolder(folder, confirmCreate)) {
    message = kInvalidPath;
    return false;
  }
  // Repeated on path itself so that the caller gets the completed path, or the extension message
  // when the extension was refused.
  return CheckExportExtension(path, selfRunning, message);
}
