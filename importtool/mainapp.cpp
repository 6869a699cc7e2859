// The import program: reads the package appended to itself, asks, installs, reports.
#include "mainapp.h"

#include "importlock.h"
#include "installation.h"
#include "packagecheck.h"
#include "paths.h"
#include "processlist.h"
#include "resource.h"
#include "ui.h"

CMainApp::CMainApp() = default;
CMainApp::~CMainApp() = default;

bool CMainApp::InitInstance() {
  std::wstring ownPath;
  GetModulePath(nullptr, ownPath);
  SetExitCode(ImportPackage(ownPath, IsSilentRun(GetArguments())));
  return true;
}

ImportExitCode CMainApp::ImportPackage(const std::wstring& packagePath, bool silent) {
  CWinApp::InitInstance();
  silent_ = silent ? 1 : 0;
  CreateUserInterface();
  return Import(packagePath);
}

void CMainApp::CreateUserInterface() {
  window_.reset(new CMainWindow);
  progressDialog_.reset(new CDialog(IDD_PROGRESS));
  progressDialog_->Create();
  progressBar_.reset(new CProgressCtrl(progressDialog_->GetItem(IDC_PROGRESS_BAR)));
  progressBar_->SetPos(0);
}

ImportExitCode CMainApp::Import(const std::wstring& packagePath) {
  PackageTrailer trailer;
  // A package that cannot be trusted whole is refused before anything is asked or changed,
  // also in a silent run.
  if (!IsImportablePackage(packagePath, trailer)) {
    AfxMessageBox(kDamagedPackageText, MB_OK | MB_ICONERROR);
    return kImportRefused;
  }
  row_ = g_scannerModel->GetByKey(TrailerModelKey(trailer));
  // Another import of the model changes what this one compares and keeps: wait for it.
  CImportLock lock;
  if (!lock.Acquire(row_.modelKey)) {
    AfxMessageBox(kImportBusyText, MB_OK | MB_ICONERROR);
    return kImportBusy;
  }
  // An import of the model that was ended half-way is put back before anything is compared
  // or asked; one that cannot be put back whole keeps its journal and stops this import.
  if (!RecoverInterrupted(row_.modelKey)) {
    AfxMessageBox(NotRestoredText(ImportJournalHome(row_.modelKey).Text()), MB_OK | MB_ICONERROR);
    return kImportNotRestored;
  }
  VersionVerdict verdict = JudgeVersions(trailer.version, GetInstalledVersion(row_), row_.applicationName);
  if (verdict.refuse) {
    AfxMessageBox(verdict.text, MB_OK | MB_ICONERROR);
    return kImportRefused;
  }
  message_ = verdict.text;
  progressBar_->SetRange(0, int(trailer.entryCount));

  if (!silent_) {
    if (!window_->ShowQuestion(message_)) return kImportDeclined;
    progressDialog_->ShowWindow(SW_SHOW);
    progressDialog_->SetItemText(IDC_PROGRESS_TEXT, L"Extracting...");
    UpdateWindow(progressDialog_->GetSafeHwnd());
  }

  bool imported = false;
  try {
    imported = Extract(packagePath.c_str());
  } catch (...) {
    // The engine has put everything back; whatever went wrong, the user learns it failed.
    imported = false;
  }
  if (!imported && RestoreIncomplete()) {
    AfxMessageBox(NotRestoredText(KeptFolder()), MB_OK | MB_ICONERROR);
    return kImportNotRestored;
  }
  if (!imported) {
    AfxMessageBox(kExtractFailedText, MB_OK | MB_ICONERROR);
    return kImportFailed;
  }
  if (!silent_) {
    std::wstring success = SuccessText(row_.applicationName, IsConfigurationProgramRunning());
    progressDialog_->ShowWindow(SW_HIDE);
    AfxMessageBox(success, MB_OK | MB_ICONINFORMATION);
  }
  return kImported;
}

void CMainApp::OnExtractBegin() {}

void CMainApp::OnExtractEnd() {
  // Without both names this would be the common application data folder itself.
  if (row_.applicationName.empty() || row_.modelName.empty()) return;
  RemoveFolder(GetCommonAppDataFolder() + row_.applicationName + L"\\" + row_.modelName + L"\\");
}

void CMainApp::OnExtractFile(const std::wstring& fileName) {
  // A silent run never shows the progress; drawing it hidden costs as much as a small file.
  if (silent_) return;
  progressText_ = L"Extracting \"" + fileName + L"\"";
  progressDialog_->SetItemText(IDC_PROGRESS_TEXT, progressText_);
  progressBar_->OffsetPos(1);
  UpdateWindow(progressDialog_->GetSafeHwnd());
}
