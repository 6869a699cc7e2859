// A small program for the automation tests: a message box or the framework's test dialog.
// Its exit status tells what the user did, so a test can check the whole loop.
#include <windows.h>

#include "app.h"
#include "testdialog.h"
#include "ui.h"

namespace {

class CDemoApp : public CWinApp {
 public:
  bool InitInstance() override {
    CWinApp::InitInstance();
    std::vector<std::wstring> args = GetArguments();
    std::wstring mode = args.size() > 1 ? args[1] : L"";
    if (mode == L"dialog") {
      CTestDialog dialog;
      INT_PTR result = dialog.DoModal();
      // OK: the options the dialog showed; otherwise 100 and how it ended.
      SetExitCode(result == IDOK ? dialog.okSummary : 100 + int(result));
    } else {
      UINT type = mode == L"yesno" ? MB_YESNO : MB_OK;
      SetExitCode(AfxMessageBox(L"Known text & \"more\" \u00e9\r\nSecond line", type));
    }
    return true;
  }
};

CDemoApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
  return AfxWinMain(instance, previous, commandLine, showCommand);
}
