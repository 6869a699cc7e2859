// The program cfgpack.exe: the export dialog, or an export from the command line when
// it is started with arguments.
#include <new>

#include "app.h"
#include "commandexport.h"
#include "consoleoutput.h"
#include "mainwindow.h"

class CMainApp : public CWinApp {
 public:
  CMainApp() : CWinApp(nullptr) {}
  ~CMainApp() override = default;

  bool InitInstance() override {
    CWinApp::InitInstance();
    std::vector<std::wstring> arguments = GetArguments();
    if (arguments.size() > 1) {
      arguments.erase(arguments.begin());
      CConsoleOutput console;
      SetExitCode(RunCommandLineExport(arguments, console));
      return true;
    }
    CMainWindow dialog;
    dialog.DoModal();
    return true;
  }
};

CMainApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
  AfxLoadLibrariesFromSystemFolderOnly();
  return AfxWinMain(instance, previous, commandLine, showCommand);
}
