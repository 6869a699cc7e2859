// The import program: the whole import runs inside start-up.
//
// Errors in the import tool: the engine and the profile set throw CDPXException* or the file
// layer's CFileException* inside a run; the engine's top level catches them, puts every change
// back, and the program reports through its fixed messages, the run's log and the exit status.
// Nothing escapes the program's start-up.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "controls.h"
#include "extractsetting.h"
#include "importdecision.h"
#include "importlock.h"
#include "importswitches.h"
#include "mainwindow.h"
#include "runcontext.h"
#include "runlines.h"
#include "scannermodel.h"

class CMainApp : public CWinApp, public CExtractSetting {
 public:
  CMainApp();
  ~CMainApp() override;

  // Start-up: runs the command line on the package appended to this program.
  bool InitInstance() override;
  // The whole run for a command line (the program first) on a package file: the usage, a
  // check with /verify, or the import, with the run's log; the exit code (the status, or with
  // /msicodes its Windows Installer code).
  int RunCommandLine(const std::vector<std::wstring>& arguments, const std::wstring& packagePath);
  // Everything an import does for one package file: the check, the version question unless
  // silent, the extraction with its progress, the outcome message. Runs once per object,
  // as the engine installs one package in its life.
  ImportExitCode ImportPackage(const std::wstring& packagePath, Interaction interaction);
  ImportExitCode ImportPackage(const std::wstring& packagePath, bool silent) {
    return ImportPackage(packagePath, silent ? Interaction::Silent : Interaction::Ask);
  }
  // What an import of the package would do on this machine, changing nothing: the report's
  // lines after the package's identity, and the status the import would end with.
  ImportExitCode VerifyPackage(const std::wstring& packagePath, std::vector<std::wstring>& report);
  // The same, with every file the import would write or remove in `details` (for the log).
  ImportExitCode VerifyPackage(const std::wstring& packagePath, std::vector<std::wstring>& report,
                               std::vector<std::wstring>& details);

 protected:
  // How long an import waits for another import of the model to end (/wait).
  virtual DWORD LockWaitMilliseconds() const;
  // The window station the run would show its windows on.
  virtual WindowStation StationOfThisRun() const;
  void OnExtractBegin() override;
  void OnExtractEnd() override;
  void OnExtractFile(const std::wstring& fileName) override;

 private:
  void CreateUserInterface();
  ImportExitCode Import(const std::wstring& packagePath);
  // Shows a message box, or in a quiet run only logs what it would have said.
  void Tell(const std::wstring& text, UINT type);
  // The failure message (the one for kept copies when not everything was put back).
  ImportExitCode Fail(const std::wstring& why);
  // A failure of the run outside the import itself.
  ImportExitCode FailAround(const ImportSwitches& switches, const std::wstring& why);

  bool silent_ = false;  // nothing is asked and success is not shown
  bool quiet_ = false;        // no window at all
  bool ifInstalled_ = false;  // only where settings of the model are installed
  DWORD waitMilliseconds_ = kImportWaitMilliseconds;
  ImportCounts counts_;
  std::unique_ptr<CMainWindow> window_;
  std::unique_ptr<CProgressCtrl> progressBar_;
  std::unique_ptr<CDialog> progressDialog_;
  std::wstring message_;
  std::wstring progressText_;
  ScannerModelRow row_;
  std::wstring digest_;  // the package's SHA-256, once the log's first lines worked it out
};
