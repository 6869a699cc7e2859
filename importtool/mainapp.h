// The import program: the whole import runs inside start-up.
#pragma once
#include <memory>
#include <string>

#include "app.h"
#include "controls.h"
#include "extractsetting.h"
#include "importdecision.h"
#include "mainwindow.h"
#include "scannermodel.h"

class CMainApp : public CWinApp, public CExtractSetting {
 public:
  CMainApp();
  ~CMainApp() override;

  // Start-up: imports the package appended to this program, silently when the first
  // argument is "/s".
  bool InitInstance() override;
  // Everything start-up does for one package file: the check, the version question
  // unless silent, the extraction with its progress, the outcome message. Runs once per
  // object, as the engine installs one package in its life.
  ImportExitCode ImportPackage(const std::wstring& packagePath, bool silent);

 protected:
  void OnExtractBegin() override;
  void OnExtractEnd() override;
  void OnExtractFile(const std::wstring& fileName) override;

 private:
  void CreateUserInterface();
  ImportExitCode Import(const std::wstring& packagePath);

  int silent_ = 0;
  std::unique_ptr<CMainWindow> window_;
  std::unique_ptr<CProgressCtrl> progressBar_;
  std::unique_ptr<CDialog> progressDialog_;
  std::wstring message_;
  std::wstring progressText_;
  ScannerModelRow row_;
};
