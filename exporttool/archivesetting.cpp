// Writes one settings package: the configuration first, then, when asked, the
// settings folder (its command files annotated) and the driver's profiles.
#include "archivesetting.h"

#include <windows.h>

#include <string>

#include "files.h"
#include "filesystem.h"
#include "installation.h"
#include "foldertext.h"
#include "foldertokens.h"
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

// The export has always refused a read-only settings file (its copy could not be opened
// for writing); reading the installed file directly must not quietly change that.
bool IsReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = fs::AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A command file stored without its annotation would send the command elsewhere on the
// target machine without anyone noticing, so one that cannot be annotated is a failure.
bool AnnotateCommandFile(const std::wstring& path, std::string& annotated) {
  CDPXScriptFile command;
  if (!command.LoadFile(path.c_str())) return false;
  // Never saved, and so never back into the installation: deferred, a value set changes
  // only the lines in memory, which are then stored as a save would write them.
  command.fileName.clear();
  command.BeginDeferredSave();
  std::wstring location;
  command.GetValue(L"Location", location, false, L"Destination");
  return command.SetValue(L"OriginalLocation", location, false, L"Destination") &&
         command.SaveBytes(annotated);
}

fs::FolderPath ProfileFolderOf(const ScannerModelRow& row) {
  return fs::FolderPath(row.driverFolder + L"\\profiles");
}

}  // namespace

bool CArchiveSetting::Archive(const std::wstring& outputPath, ScannerModelRow row, bool selfRunning,
                              bool allUsersShare, bool includeCurrentSettings) {
  model = row;
  // The package is written beside its output and takes the output's place only once complete
  // and on the disk: a failed export leaves a file already there as it was, and no temporary
  // file; so does a killed one, as the new file goes with the program until it is complete.
  fs::PendingFile output;
  const std::wstring target = fs::FullPath(outputPath);
  bool begun = false;
  try {
    writer.Reset();
    if (!output.Begin(target, std::wstring(), true) || !writer.CreateIn(output.Handle(), output.TemporaryPath(), selfRunning)) {
      runlog::Line(L"Could not create the package beside " + target);
      writer.Reset();
      return false;
    }
    OnArchiveBegin();
    begun = true;

    const fs::FolderPath settings(GetSettingsFolder(model));
    runlog::Line(L"Settings folder: " + settings.Text());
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
    writer.Reset();
    if (!output.Commit()) {
      runlog::Refused(L"Could not put the package in the place of " + target, GetLastError());
      ThrowCDPXException();
    }
    runlog::Line(text::Format(L"Package written: %ls (%ls, model %ls, settings version %d, %u entries)",
                              target.c_str(), selfRunning ? L"self-running" : L"plain data file",
                              model.modelKey.c_str(), int(version), unsigned(trailer.entryCount)));
    OnArchiveEnd();
    return true;
  } catch (CException* e) {
    // Any file error counts as a failed export: a half-written package must not stay
    // behind looking like a finished one, and the file it was to replace stays as it was.
    e->Delete();
    if (begun) OnArchiveEnd();
    writer.Reset();
    return false;
  } catch (...) {
    // Not the engine's to report; but the temporary package is closed, so that it can go.
    writer.Reset();
    throw;
  }
}

// Made in memory, as a save would write it: deferred, a value set changes only the lines.
bool CArchiveSetting::AddConfiguration(bool allUsersShare) {
  OnArchiveFile(kConfigEntryName);
  CDPXScriptFile configuration;
  configuration.BeginDeferredSave();
  std::string bytes;
  if (!configuration.SetBool(L"Shared", allUsersShare, false, L"Button Settings") ||
      !WriteButtonConfiguration(configuration) || !configuration.SaveBytes(bytes) ||
      !writer.AddData(bytes, kConfigEntryName, L"")) {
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
// annotated on its way into the package. A file that cannot be read fails the export: a
// package that silently lacks a file the administrator sees would be worse.
bool CArchiveSetting::AddPlainFile(const std::wstring& path, const std::wstring& fileName,
                                   const std::wstring& folder) {
  if (IsReadOnlyFile(path)) {
    runlog::Line(path + L" is read-only; the export does not store read-only settings files");
    return false;
  }
  if (!IsCommandFile(fileName)) return writer.AddFileForReading(path, fileName, folder);
  std::string annotated;
  if (!AnnotateCommandFile(path, annotated)) {
    runlog::Line(L"Could not record the original location in " + path);
    return false;
  }
  return writer.AddData(annotated, fileName, folder);
}

// The folder tokens go only into the bytes stored: an export never rewrites the installed
// profile, nor leaves a rewritten copy of it anywhere.
bool CArchiveSetting::AddProfileFile(const std::wstring& path, const std::wstring& fileName,
                                     const std::wstring& folder) {
  std::wstring drive, dir, name, extension;
  SplitPath(path, drive, dir, name, extension);
  // Profiles are often only readable to the user who exports: they are read, never opened for writing.
  if (!text::EqualNoCase(extension, L".xml")) return writer.AddFileForReading(path, fileName, folder);
  std::string tokenized;
  return ReadWithFolderTokens(path, tokenized) && writer.AddData(tokenized, fileName, folder);
}
