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

bool IsCommandFile(const std::wstring& fileName) { return text::EqualNoCase(fileName, L"command.info"); }

// What the export reads must be a folder of the installation itself. A link at its place (which
// anyone who may write the shared settings could plant) would pack whatever it leads to into a
// package that goes to every other PC.
enum class Source { Missing, Folder, Refused };
Source ExamineSource(const fs::FolderPath& folder) {
  if (folder.IsEmpty()) return Source::Missing;
  switch (fs::KindOf(folder.Bare())) {
    case fs::Kind::Missing:
      return Source::Missing;
    case fs::Kind::Folder:
      return Source::Folder;
    default:
      runlog::Line(folder.Bare() + L" is a link or cannot be read; the export does not follow links");
      return Source::Refused;
  }
}

// The command files are the only settings files an export changes, so they are the only
// ones copied; everything else is stored straight from the settings folder. False when a
// copy could not be made: an older copy that an interrupted run left could stand in for it.
bool CopyCommandFiles(const fs::FolderPath& settings, const fs::FolderPath& work) {
  const Source source = ExamineSource(settings);
  if (source != Source::Folder) return source == Source::Missing;
  bool copied = true;
  const bool walked = fs::WalkTree(settings, true, [&](const std::wstring& relative, const fs::Entry& entry) {
    if (!entry.IsFile() || !IsCommandFile(entry.name)) return true;
    const std::wstring from = settings.Sub(relative).File(entry.name);
    if (!fs::CreateFolders(work.Sub(relative)) ||
        !fs::CopyOneFile(from, work.Sub(relative).File(entry.name), false)) {
      runlog::Line(L"Could not copy " + from + L" to the working folder");
      return copied = false;
    }
    return true;
  });
  return walked && copied;
}

// The export has always refused a read-only settings file (its copy could not be opened
// for writing); reading the installed file directly must not quietly change that.
bool IsReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = fs::AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Copies keep their attributes, so a read-only command file is read-only in the working
// folder too: that must not keep the folder from going.
void RemoveWorkingFolder(const fs::FolderPath& work) { fs::DeleteTree(work, true); }

// Also a read-only one: every file deleted here was made by the export itself.
void DeleteOwnFile(const std::wstring& path) {
  if (!path.empty()) fs::RemoveEntry(path, true);
}

fs::FolderPath FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? fs::FolderPath() : fs::FolderPath(path.substr(0, cut + 1));
}

// The package is written to a temporary file beside its output, which takes the output's
// place only once the package is complete: a failed export leaves a file already there as
// it was, and no temporary file; so does a killed one, as the writer holds the file as
// temporary until it is complete.
class CPendingOutput {
 public:
  explicit CPendingOutput(const std::wstring& target)
      : target_(fs::FullPath(target)), temporary_(fs::NewTemporaryFile(FolderOf(target_), kPackageTemporaryPrefix)) {}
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

fs::FolderPath ProfileFolderOf(const ScannerModelRow& row) {
  return fs::FolderPath(row.driverFolder + L"\\profiles");
}

}  // namespace

std::wstring CArchiveSetting::WorkingFolder() {
  const fs::FolderPath temp = fs::TempFolder();
  return temp.IsEmpty() ? std::wstring() : temp.File(L"OPSetting");
}

bool CArchiveSetting::Archive(const std::wstring& outputPath, ScannerModelRow row, bool selfRunning,
                              bool allUsersShare, bool includeCurrentSettings) {
  model = row;
  const fs::FolderPath work(WorkingFolder());
  CPendingOutput output(outputPath);
  bool begun = false;
  try {
    writer.Reset();
    if (output.Path().empty() || !writer.Create(output.Path(), selfRunning, true)) {
      runlog::Line(L"Could not create the package beside " + output.Target());
      writer.Reset();
      return false;
    }
    OnArchiveBegin();
    begun = true;

    if (work.IsEmpty()) ThrowCDPXException();
    const fs::FolderPath settings(GetSettingsFolder(model));
    runlog::Line(L"Settings folder: " + settings.Text());
    RemoveWorkingFolder(work);
    fs::CreateFolders(work);
    // Without the current settings nothing of the working folder is stored, and nothing
    // that went wrong there can harm the package.
    const bool prepared = CopyCommandFiles(settings, work) && AnnotateCommandFiles(work.Text());
    if (includeCurrentSettings && !prepared) ThrowCDPXException();

    const fs::FolderPath appData(GetCommonAppDataFolder());
    int total = 1;
    if (includeCurrentSettings) {
      total += int(fs::CountFiles(settings));
      if (!appData.IsEmpty()) total += int(fs::CountFiles(appData.Sub(ProfileFolderOf(model).Text())));
    }
    OnArchiveTotal(total);

    if (!AddConfiguration(allUsersShare)) ThrowCDPXException();
    if (includeCurrentSettings) {
      if (!AddFolderFiles(settings.Text(), L"", &CArchiveSetting::AddPlainFile)) ThrowCDPXException();
      if (!AddFolderFiles(appData.Text(), ProfileFolderOf(model).Text(), &CArchiveSetting::AddProfileFile))
        ThrowCDPXException();
    }
    const int32_t version = GetInstalledVersion(model);
    if (!writer.WriteTrailer(model.modelKey, version)) ThrowCDPXException();
    const PackageTrailer trailer = writer.Trailer();
    // Until here a killed export leaves no half-written package beside the output.
    const bool kept = writer.KeepOutput();
    writer.Reset();
    if (!kept || !output.Commit()) {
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
  const fs::FolderPath root(folder);
  if (root.IsEmpty()) return true;
  return fs::WalkTree(root, true, [&](const std::wstring& relative, const fs::Entry& entry) {
    if (!entry.IsFile() || !IsCommandFile(entry.name)) return true;
    const std::wstring path = root.Sub(relative).File(entry.name);
    if (AnnotateCommandFile(path)) return true;
    runlog::Line(L"Could not record the original location in " + path);
    return false;
  });
}

bool CArchiveSetting::AddConfiguration(bool allUsersShare) {
  OnArchiveFile(kConfigEntryName);
  std::wstring path;
  if (!MakeTempFileName(path)) return false;
  CTemporaryFiles temporary;
  temporary.Own(path);
  if (fs::KindOf(path) == fs::Kind::File) {
    CDPXScriptFile configuration;
    configuration.LoadFile(path.c_str());
    if (!configuration.SetBool(L"Shared", allUsersShare, false, L"Button Settings")) return false;
    if (!WriteButtonConfiguration(configuration)) return false;
  }
  if (fs::KindOf(path) != fs::Kind::File || !writer.AddFileForReading(path, kConfigEntryName, L"")) {
    runlog::Line(L"Could not add config.dat, the button configuration");
    return false;
  }
  runlog::Line(L"Added config.dat, the button configuration");
  return true;
}

bool CArchiveSetting::AddFolderFiles(std::wstring root, std::wstring relativeFolder,
                                     FileOperation operation) {
  const fs::FolderPath base(root), relative(relativeFolder);
  // Without a root the walk would run in the current directory.
  if (base.IsEmpty()) return true;
  const fs::FolderPath start = base.Sub(relative.Text());
  const Source source = ExamineSource(start);
  if (source != Source::Folder) return source == Source::Missing;
  // Each file is stored where the walk meets it, a sub-folder's files at the sub-folder.
  bool stored = true;
  const bool walked = fs::WalkTree(start, true, [&](const std::wstring& below, const fs::Entry& entry) {
    if (entry.IsFolder()) return true;
    const std::wstring folder = relative.Text() + below, path = start.Sub(below).File(entry.name);
    // A package that silently lacked what the administrator sees there would be worse than none.
    if (entry.IsLink()) {
      runlog::Line(path + L" is a link; the export does not follow links");
      return stored = false;
    }
    OnArchiveFile(entry.name);
    if (!(this->*operation)(path, entry.name, folder)) {
      runlog::Line(L"Could not add " + folder + entry.name + L" from " + path);
      return stored = false;
    }
    runlog::Line(L"Added " + folder + entry.name + L" from " + path);
    return true;
  });
  if (!walked && stored) runlog::Line(L"Could not list every folder below " + start.Text());
  return walked && stored;
}

// A settings file as installed, read without ever being opened for writing; a command file
// from its annotated copy instead. A file that cannot be read fails the export: a package
// that silently lacks a file the administrator sees would be worse.
bool CArchiveSetting::AddPlainFile(const std::wstring& path, const std::wstring& fileName,
                                   const std::wstring& folder) {
  if (IsCommandFile(fileName))
    return writer.AddFileForReading(fs::FolderPath(WorkingFolder()).Sub(folder).File(fileName), fileName,
                                    folder);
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
  if (!fs::CopyOneFile(path, copy, false)) return false;
  temporary.Own(copy);
  // The copy took over a read-only mark, which would refuse the token rewrite.
  fs::SetAttributes(copy, FILE_ATTRIBUTE_NORMAL);
  if (!InsertFolderTokens(copy)) return false;
  return writer.AddFileForReading(copy, fileName, folder);
}
