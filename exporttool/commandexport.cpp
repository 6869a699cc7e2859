// Runs an export from command-line switches, reporting on the console what the dialog
// would have shown in its message boxes.
#include "commandexport.h"

#include <windows.h>

#include "archivesetting.h"
#include "buttonoptions.h"
#include "commandline.h"
#include "consoleoutput.h"
#include "devicemodel.h"
#include "exportpath.h"
#include "filesystem.h"
#include "importguard.h"
#include "outputguard.h"
#include "packagedigest.h"
#include "runlog.h"
#include "scriptfile.h"
#include "text.h"

namespace {

// The engine's host without a window: the options come from the switches.
class CConsoleArchive : public CArchiveSetting {
 public:
  CConsoleArchive(const ButtonOptions& options, CConsoleOutput& console)
      : options_(options), console_(console) {}
  bool WriteButtonConfiguration(CDPXScriptFile& file) override {
    return ApplyConfiguration(file, BuildButtonConfiguration(options_));
  }
  void OnArchiveBegin() override {}
  void OnArchiveEnd() override {}
  void OnArchiveFile(const std::wstring& fileName) override { console_.Line(L"Adding " + fileName); }

 private:
  ButtonOptions options_;
  CConsoleOutput& console_;
};

// What the console says about the outcome is a line of the log as well.
void Error(CConsoleOutput& console, const std::wstring& message) {
  console.ErrorLine(message);
  runlog::Line(L"Error: " + message);
}

int BadArguments(CConsoleOutput& console, const std::wstring& reason) {
  Error(console, reason);
  console.Text(L"\n" + ExportUsageText(), true);
  return kExportBadArguments;
}

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += L' ';
    line += argument.find(L' ') == std::wstring::npos ? argument : L"\"" + argument + L"\"";
  }
  return line;
}

// A log that cannot be opened is said on the console, and the export goes on without it.
void OpenLog(const std::wstring& path, const std::vector<std::wstring>& arguments, CConsoleOutput& console) {
  if (path.empty()) return;
  if (!runlog::Open(path)) {
    console.ErrorLine(L"The log file " + path + L" cannot be written; the export goes on without it.");
    return;
  }
  runlog::Line(L"Program: " + fs::ModulePath());
  runlog::Line(L"Command line: " + JoinArguments(arguments));
}

// The package the switches name, completed as the export completes it; empty when none is named.
std::wstring PackagePathOf(const std::vector<std::wstring>& arguments) {
  std::wstring path = FindSwitchValue(arguments, L"out"), message;
  if (path.empty()) return path;
  const std::wstring full = fs::FullPath(path);
  if (!full.empty()) path = full;
  CheckExportExtension(path, !HasSwitch(arguments, L"dat"), message);
  return path;
}

// A log appends to whatever is at its place: judged before it is opened, also when the other
// switches are refused, as the log would record that refusal.
std::wstring RefuseLogPlace(const std::wstring& log, const std::vector<std::wstring>& arguments,
                            const std::wstring& deviceFolder) {
  if (log.empty()) return std::wstring();
  ScannerModelRow model;
  const bool found = deviceFolder.empty() ? FindDeviceModel(model) : FindDeviceModelIn(deviceFolder, model);
  return RefuseGuardedLog(log, PackagePathOf(arguments),
                          found ? GuardedPlacesOf(model, deviceFolder) : ToolPlacesOf(deviceFolder));
}

std::wstring OutcomeText(int status) {
  switch (status) {
    case kExportWritten:
      return L"written";
    case kExportBadArguments:
      return L"bad arguments, nothing written";
    default:
      return L"failed, nothing written";
  }
}

int Finish(int status) {
  runlog::Line(L"Outcome: " + OutcomeText(status) + text::Format(L", exit status %d", status));
  runlog::Close();
  return status;
}

int Export(const std::vector<std::wstring>& arguments, CConsoleOutput& console,
           const std::wstring& deviceFolder) {
  ExportRequest request;
  std::wstring error;
  if (!ParseExportArguments(arguments, request, error)) return BadArguments(console, error);
  if (request.help) {
    console.Text(ExportUsageText(), false);
    return kExportWritten;
  }

  ScannerModelRow model;
  if (!(deviceFolder.empty() ? FindDeviceModel(model) : FindDeviceModelIn(deviceFolder, model))) {
    Error(console, L"Could not find device type.");
    return kExportFailed;
  }
  runlog::Line(L"Installation found: " + model.applicationName + L" " + model.modelName + L" (model key " +
               model.modelKey + L"), TPX.dat in " +
               (deviceFolder.empty() ? fs::ModuleFolder().Text() : deviceFolder));
  ButtonOptions options;
  if (!MakeButtonOptions(request, ButtonCountForModel(model.modelName), options, error))
    return BadArguments(console, error);
  // Before anything is written, not even a folder for the package.
  const std::wstring importing = RefuseWhileImporting(model);
  if (!importing.empty()) {
    Error(console, importing);
    return kExportFailed;
  }

  // A missing folder is created, as if the dialog's question had been answered "Yes";
  // but not for a name whose extension is refused anyway. The save-file dialog hands the
  // export a full path; a command line may give a relative one.
  std::wstring path = fs::FullPath(request.outputPath);
  if (path.empty()) path = request.outputPath;  // refused below as an invalid path
  std::wstring message, completed = path;
  const std::vector<GuardedPlace> guarded = GuardedPlacesOf(model, deviceFolder);
  // An overlong path is told as such by PrepareExportPath, not as a missing name.
  const bool extensionRefused =
      !IsExportPathTooLong(path) && !CheckExportExtension(completed, options.selfRunning, message);
  if (extensionRefused ||
      !PrepareExportPath(
          path, options.selfRunning, guarded, [](const std::wstring&) { return true; }, message)) {
    Error(console, message);
    return kExportBadArguments;
  }

  CConsoleArchive archive(options, console);
  if (!archive.Archive(path, model, options.selfRunning, AllUsersShare(options), options.useMySettings)) {
    Error(console, L"Could not export the file to the requested location.");
    return kExportFailed;
  }
  console.Line(L"Export Successful.");
  console.Line(path);
  runlog::Line(L"Message: Export Successful.");
  // What identifies the package in the import's log and in /verify on every PC it reaches; read
  // back from the disk, so that it is the digest of what is there.
  const std::wstring digest = PackageDigestLine(DigestPackageFile(path));
  console.Line(digest);
  runlog::Line(digest);
  return kExportWritten;
}

}  // namespace

int RunCommandLineExport(const std::vector<std::wstring>& arguments, CConsoleOutput& console,
                         const std::wstring& deviceFolder) {
  const std::wstring log = FindLogPath(arguments);
  const std::wstring logRefused = RefuseLogPlace(log, arguments, deviceFolder);
  if (!logRefused.empty()) {
    console.ErrorLine(logRefused);
    return kExportBadArguments;
  }
  OpenLog(log, arguments, console);
  return Finish(Export(arguments, console, deviceFolder));
}
