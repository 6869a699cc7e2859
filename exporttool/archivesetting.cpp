// Writes one settings package: the configuration first, then, when asked, the
// settings folder (its command files from their annotated copies) and the driver's profiles.
#include "archivesetting.h"

#include <windows.h>

#include <vector>

#include "files.h"
#include "installation.h"
#include "paths.h"
#include "scriptfile.h"
#include "text.h"

namespace {

const wchar_t kConfigName[] = L"config.dat";

bool IsCommandFile(const std::wstring& fileName) { return text::EqualNoCase(fileName, L"command.info"); }

// Where the annotated copy of a command file lies: at its own relative folder below the
// working folder. relativeFolder is empty or ends in a backslash.
std::wstring CommandCopyPath(const std::wstring& work, const std::wstring& relativeFolder,
                             const std::wstring& fileName) {
  return work + L"\\" + relativeFolder + fileName;
}

// The command files are the only settings files an export changes, so they are the only
// ones copied; everything else is stored straight from the settings folder. A copy that
// fails is not an error here: storing the missing copy fails the export later.
void CopyCommandFiles(const std::wstring& settings, const std::wstring& relativeFolder,
                      const std::wstring& work) {
  // Without a root the search would run in the current directory.
  if (settings.empty()) return;
  CFileFind find;
  bool more = find.FindFile(settings + relativeFolder + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    const std::wstring name = find.GetFileName();
    if (find.IsDirectory()) {
      CopyCommandFiles(settings, relativeFolder + name + L"\\", work);
    } else if (IsCommandFile(name)) {
      CreateDirectoryTree(work + L"\\" + relativeFolder, false);
      CopyFileW(find.GetFilePath().c_str(), CommandCopyPath(work, relativeFolder, name).c_str(), FALSE);
    }
  }
}

// The export has always refused a read-only settings file (its copy could not be opened
// for writing); reading the installed file directly must not quietly change that.
bool IsReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Copies keep their attributes, so a read-only command file is read-only in the
// working folder too; clear that first or the folder could never be removed.
void ClearReadOnlyBelow(const std::wstring& folder) {
  CFileFind find;
  bool more = find.FindFile(folder + L"\\*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    if (find.IsDirectory()) {
      if (!(find.GetAttributes() & FILE_ATTRIBUTE_REPARSE_POINT)) ClearReadOnlyBelow(find.GetFilePath());
    } else if (find.GetAttributes() & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(find.GetFilePath().c_str(), find.GetAttributes() & ~FILE_ATTRIBUTE_READONLY);
    }
  }
}

void RemoveWorkingFolder(const std::wstring& folder) {
  if (!DirectoryExists(folder)) return;
  ClearReadOnlyBelow(folder);
  DeleteTree(folder.c_str());
}

// Also a read-only one: every file deleted here was made by the export itself.
void DeleteOwnFile(const std::wstring& path) {
  if (path.empty()) return;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

// A temporary file that is gone when the step that made it ends, however it ends.
class CTemporaryFiles {
 public:
  ~CTemporaryFiles() {
    for (const auto& path : paths_) DeleteOwnFile(path);
  }
  void Own(const std::wstring& path) { paths_.push_back(path); }

 private:
  std::vector<std::wstring> paths_;
};

int CountFiles(const std::wstring& folder) {
  int count = 0;
  if (folder.empty()) return count;
  CFileFind find;
  bool more = find.FindFile(folder + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    count += find.IsDirectory() ? CountFiles(find.GetFilePath() + L"\\") : 1;
  }
  return count;
}

std::wstring ProfileFolderOf(const ScannerModelRow& row) { return row.driverFolder + L"\\profiles"; }

}  // namespace

std::wstring CArchiveSetting::WorkingFolder() {
  std::wstring temp;
  GetTempFolder(temp);
  return temp.empty() ? std::wstring() : temp + L"OPSetting";
}

bool CArchiveSetting::Archive(const std::wstring& outputPath, ScannerModelRow row, bool selfRunning,
                              bool allUsersShare, bool includeCurrentSettings) {
  model = row;
  const std::wstring work = WorkingFolder();
  bool created = false, begun = false;
  try {
    writer.Reset();
    if (!writer.Create(outputPath, selfRunning)) return false;
    created = true;
    OnArchiveBegin();
    begun = true;

    if (work.empty()) ThrowCDPXException();
    std::wstring settings = GetSettingsFolder(model);
    NormalizeFolder(settings);
    RemoveWorkingFolder(work);
    CreateDirectoryTree(work, false);
    CopyCommandFiles(settings, L"", work);
    AnnotateCommandFiles(work);

    const std::wstring appData = GetCommonAppDataFolder();
    int total = 1;
    if (includeCurrentSettings) {
      total += CountFiles(settings);
      if (!appData.empty()) total += CountFiles(appData + ProfileFolderOf(model) + L"\\");
    }
    OnArchiveTotal(total);

    if (!AddConfiguration(allUsersShare)) ThrowCDPXException();
    if (includeCurrentSettings) {
      if (!AddFolderFiles(settings, L"", &CArchiveSetting::AddPlainFile)) ThrowCDPXException();
      if (!AddFolderFiles(appData, ProfileFolderOf(model), &CArchiveSetting::AddProfileFile))
        ThrowCDPXException();
    }
    if (!writer.WriteTrailer(model.modelKey, GetInstalledVersion(model))) ThrowCDPXException();
    writer.Reset();
    OnArchiveEnd();
    RemoveWorkingFolder(work);
    return true;
  } catch (CException* e) {
    // Any file error counts as a failed export: a half-written package must not stay
    // behind looking like a finished one.
    e->Delete();
    RemoveWorkingFolder(work);
    if (begun) OnArchiveEnd();
    writer.Reset();
    if (created) DeleteOwnFile(outputPath);
    return false;
  }
}

void CArchiveSetting::AnnotateCommandFiles(const std::wstring& folder) {
  if (folder.empty()) return;
  std::wstring base = text::EndsWith(folder, L'\\') ? folder : folder + L"\\";
  CFileFind find;
  bool more = find.FindFile(base + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (IsCommandFile(find.GetFileName())) {
      CDPXScriptFile command;
      command.LoadFile(find.GetFilePath().c_str());
      std::wstring location;
      command.GetValue(L"Location", location, false, L"Destination");
      command.SetValue(L"OriginalLocation", location, false, L"Destination");
    }
    if (find.IsDirectory() && !find.IsDots()) AnnotateCommandFiles(find.GetFilePath());
  }
}

bool CArchiveSetting::AddConfiguration(bool allUsersShare) {
  OnArchiveFile(kConfigName);
  std::wstring path;
  if (!MakeTempFileName(path)) return false;
  CTemporaryFiles temporary;
  temporary.Own(path);
  if (FileExists(path)) {
    CDPXScriptFile configuration;
    configuration.LoadFile(path.c_str());
    if (!configuration.SetBool(L"Shared", allUsersShare, false, L"Button Settings")) return false;
    if (!WriteButtonConfiguration(configuration)) return false;
  }
  if (!FileExists(path)) return false;
  return writer.AddFile(path, kConfigName, L"");
}

bool CArchiveSetting::AddFolderFiles(std::wstring root, std::wstring relativeFolder,
                                     FileOperation operation) {
  NormalizeFolder(root);
  // Without a root the search would run in the current directory.
  if (root.empty()) return true;
  if (!relativeFolder.empty()) NormalizeFolder(relativeFolder);
  CFileFind find;
  bool more = find.FindFile(root + relativeFolder + L"*.*");
  while (more) {
    more = find.FindNextFile();
    const std::wstring name = find.GetFileName();
    if (find.IsDirectory()) {
      if (find.IsDots()) continue;
      if (!AddFolderFiles(root, relativeFolder + name, operation)) return false;
    } else {
      OnArchiveFile(name);
      if (!(this->*operation)(root + relativeFolder + name, name, relativeFolder)) return false;
    }
  }
  return true;
}

// A settings file as installed, read without ever being opened for writing; a command file
// from its annotated copy instead. A file that cannot be read fails the export: a package
// that silently lacks a file the administrator sees would be worse.
bool CArchiveSetting::AddPlainFile(const std::wstring& path, const std::wstring& fileName,
                                   const std::wstring& folder) {
  if (IsCommandFile(fileName))
    return writer.AddFile(CommandCopyPath(WorkingFolder(), folder, fileName), fileName, folder);
  if (IsReadOnlyFile(path)) return false;
  return writer.AddFileForReading(path, fileName, folder);
}

// The folder tokens go into a temporary copy that is stored under the original's
// name: an export never rewrites the installed profile.
bool CArchiveSetting::AddProfileFile(const std::wstring& path, const std::wstring& fileName,
                                     const std::wstring& folder) {
  std::wstring drive, dir, name, extension;
  SplitPath(path, drive, dir, name, extension);
  if (!text::EqualNoCase(extension, L".xml")) return writer.AddFile(path, fileName, folder);

  std::wstring reserved;
  if (!MakeTempFileName(reserved)) return false;
  CTemporaryFiles temporary;
  temporary.Own(reserved);
  // The token rewrite works only on ".xml" files; the reserved name keeps the copy unique.
  const std::wstring copy = reserved + L".xml";
  if (!CopyFileW(path.c_str(), copy.c_str(), FALSE)) return false;
  temporary.Own(copy);
  if (!InsertFolderTokens(copy)) return false;
  return writer.AddFile(copy, fileName, folder);
}
