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
#include "scriptfile.h"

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

// The save-file dialog hands the export a full path; a command line may give a relative one.
std::wstring FullPathOf(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return n == 0 || n >= MAX_PATH ? path : std::wstring(full, n);
}

int BadArguments(CConsoleOutput& console, const std::wstring& reason) {
  console.ErrorLine(reason);
  console.Text(L"\n" + ExportUsageText(), true);
  return kExportBadArguments;
}

}  // namespace

int RunCommandLineExport(const std::vector<std::wstring>& arguments, CConsoleOutput& console,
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
    console.ErrorLine(L"Could not find device type.");
    return kExportFailed;
  }
  ButtonOptions options;
  if (!MakeButtonOptions(request, ButtonCountForModel(model.modelName), options, error))
    return BadArguments(console, error);

  // A missing folder is created, as if the dialog's question had been answered "Yes";
  // but not for a name whose extension is refused anyway.
  std::wstring path = FullPathOf(request.outputPath);
  std::wstring message, completed = path;
  if (!CheckExportExtension(completed, options.selfRunning, message) ||
      !PrepareExportPath(
          path, options.selfRunning, [](const std::wstring&) { return true; }, message)) {
    console.ErrorLine(message);
    return kExportBadArguments;
  }

  CConsoleArchive archive(options, console);
  if (!archive.Archive(path, model, options.selfRunning, AllUsersShare(options), options.useMySettings)) {
    console.ErrorLine(L"Could not export the file to the requested location.");
    return kExportFailed;
  }
  console.Line(L"Export Successful.");
  console.Line(path);
  return kExportWritten;
}
