// Writes one settings package: the configuration first, then, when asked, the
// settings folder (its command files from their annotated copies) and the driver's profiles.
#include "archivesetting.h"

#include <windows.h>

#include <vector>

#include "files.h"
#include "filesystem.h"
#include "installation.h"
#include "paths.h"
#include "runlog.h"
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
// ones copied; everything else is stored straight from the settings folder. False when a
// copy could not be made: an older copy that an interrupted run left could stand in for it.
bool CopyCommandFiles(const std::wstring& settings, const std::wstring& relativeFolder,
                      const std::wstring& work) {
  // Without a root the search would run in the current directory.
  if (settings.empty()) return true;
  CFileFind find;
  bool more = find.FindFile(settings + relativeFolder + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    const std::wstring name = find.GetFileName();
    if (find.IsDirectory()) {
      if (!CopyCommandFiles(settings, relativeFolder + name + L"\\", work)) return false;
    } else if (IsCommandFile(name)) {
      CreateDirectoryTree(work + L"\\" + relativeFolder, false);
      if (!CopyFileW(find.GetFilePath().c_str(), CommandCopyPath(work, relativeFolder, name).c_str(),
                     FALSE)) {
        runlog::Line(L"Could not copy " + find.GetFilePath() + L" to the working folder");
        return false;
      }
    }
  }
  return true;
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

fs::FolderPath FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? fs::FolderPath() : fs::FolderPath(path.substr(0, cut + 1));
}

// The package is written to a temporary file beside its output, which takes the output's
// place only once the package is complete: a failed export leaves a file already there as
// it was, and no temporary file.
class CPendingOutput {
 public:
  explicit CPendingOutput(const std::wstring& target)
      : target_(GetFullPath(target)), temporary_(fs::NewTemporaryFile(FolderOf(target_), L"cfg")) {}
  ~CPendingOutput() { DeleteOwnFile(temporary_); }
  CPendingOutput(const CPendingOutput&) = delete;
  CPendingOutput& operator=(const CPendingOutput&) = delete;

  const std::wstring& Target() const { return target_; }
  const std::wstring& Path() const { return temporary_; }  // empty when none could be made
  // The writer must have closed the file.
  bool Commit() {
    if (temporary_.empty() || !MoveOverTarget(temporary_, target_)) return false;
    temporary_.clear();
    return true;
  }

 private:
  std::wstring target_;
  std::wstring temporary_;
};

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

// A copy stored without its annotation would send the command elsewhere on the target
// machine without anyone noticing, so a copy that cannot be annotated is a failure.
bool AnnotateCommandFile(const std::wstring& path) {
  CDPXScriptFile command;
  if (!command.LoadFile(path.c_str())) return false;
  std::wstring location;
  command.GetValue(L"Location", location, false, L"Destination");
  return command.SetValue(L"OriginalLocation", location, false, L"Destination");
}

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
  CPendingOutput output(outputPath);
  bool begun = false;
  try {
    writer.Reset();
    if (output.Path().empty() || !writer.Create(output.Path(), selfRunning)) {
      runlog::Line(L"Could not create the package beside " + output.Target());
      writer.Reset();
      return false;
    }
    OnArchiveBegin();
    begun = true;

    if (work.empty()) ThrowCDPXException();
    std::wstring settings = GetSettingsFolder(model);
    NormalizeFolder(settings);
    runlog::Line(L"Settings folder: " + settings);
    RemoveWorkingFolder(work);
    CreateDirectoryTree(work, false);
    // Without the current settings nothing of the working folder is stored, and nothing
    // that went wrong there can harm the package.
    const bool prepared = CopyCommandFiles(settings, L"", work) && AnnotateCommandFiles(work);
    if (includeCurrentSettings && !prepared) ThrowCDPXException();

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
    const int32_t version = GetInstalledVersion(model);
    if (!writer.WriteTrailer(model.modelKey, version)) ThrowCDPXException();
    const PackageTrailer trailer = writer.Trailer();
    writer.Reset();
    if (!output.Commit()) {
      runlog::Line(L"Could not put the package in the place of " + output.Target());
      ThrowCDPXException();
    }
    runlog::Line(text::Format(L"Package written: %ls (%ls, model %ls, settings version %d, %u entries)",
                              output.Target().c_str(), selfRunning ? L"self-running" : L"plain data file",
                              model.modelKey.c_str(), int(version), unsigned(trailer.entryCount)));
    OnArchiveEnd();
    RemoveWorkingFolder(work);
    return true;
  } catch (CException* e) {
    // Any file error counts as a failed export: a half-written package must not stay
    // behind looking like a finished one, and the file it was to replace stays as it was.
    e->Delete();
    RemoveWorkingFolder(work);
    if (begun) OnArchiveEnd();
    writer.Reset();
    return false;
  } catch (...) {
    // Not the engine's to report; but the temporary package is closed, so that it can go.
    writer.Reset();
    throw;
  }
}

bool CArchiveSetting::AnnotateCommandFiles(const std::wstring& folder) {
  if (folder.empty()) return true;
  std::wstring base = text::EndsWith(folder, L'\\') ? folder : folder + L"\\";
  CFileFind find;
  bool more = find.FindFile(base + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (IsCommandFile(find.GetFileName()) && !AnnotateCommandFile(find.GetFilePath())) {
      runlog::Line(L"Could not record the original location in " + find.GetFilePath());
      return false;
    }
    if (find.IsDirectory() && !find.IsDots() && !AnnotateCommandFiles(find.GetFilePath())) return false;
  }
  return true;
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
  if (!FileExists(path) || !writer.AddFileForReading(path, kConfigName, L"")) {
    runlog::Line(L"Could not add config.dat, the button configuration");
    return false;
  }
  runlog::Line(L"Added config.dat, the button configuration");
  return true;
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
      const std::wstring path = root + relativeFolder + name;
      if (!(this->*operation)(path, name, relativeFolder)) {
        runlog::Line(L"Could not add " + relativeFolder + name + L" from " + path);
        return false;
      }
      runlog::Line(L"Added " + relativeFolder + name + L" from " + path);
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
    return writer.AddFileForReading(CommandCopyPath(WorkingFolder(), folder, fileName), fileName, folder);
  if (IsReadOnlyFile(path)) return false;
  return writer.AddFileForReading(path, fileName, folder);
}

// The folder tokens go into a temporary copy that is stored under the original's
// name: an export never rewrites the installed profile.
bool CArchiveSetting::AddProfileFile(const std::wstring& path, const std::wstring& fileName,
                                     const std::wstring& folder) {
  std::wstring drive, dir, name, extension;
  SplitPath(path, drive, dir, name, extension);
  // Profiles are often only readable to the user who exports: they are read, never opened for writing.
  if (!text::EqualNoCase(extension, L".xml")) return writer.AddFileForReading(path, fileName, folder);

  std::wstring reserved;
  if (!MakeTempFileName(reserved)) return false;
  CTemporaryFiles temporary;
  temporary.Own(reserved);
  // The token rewrite works only on ".xml" files; the reserved name keeps the copy unique.
  const std::wstring copy = reserved + L".xml";
  if (!CopyFileW(path.c_str(), copy.c_str(), FALSE)) return false;
  temporary.Own(copy);
  // The copy took over a read-only mark, which would refuse the token rewrite.
  SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!InsertFolderTokens(copy)) return false;
  return writer.AddFileForReading(copy, fileName, folder);
}
