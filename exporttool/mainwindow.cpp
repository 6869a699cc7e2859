// The export dialog: start-up state, the enabling rules of its controls, the export
// procedure and the progress window.
#include "mainwindow.h"

#include "app.h"
#include "devicemodel.h"
#include "exportpath.h"
#include "importguard.h"
#include "outputguard.h"
#include "resource.h"
#include "scriptfile.h"
#include "text.h"
#include "ui.h"

namespace {
const wchar_t kCaption[] = L"Export Settings";
// With an unknown total the bar steps by kProgressStep, so it fills after 40 files (120 / 3) and
// then wraps.
constexpr int kProgressMaximum = 120;
constexpr int kProgressStep = 3;

// The check box of button n, counted from 1, has the identifier IDC_BUTTON_BASE + n.
int ButtonBox(int n) { return IDC_BUTTON_BASE + n; }
}  // namespace

// Routes the clicks and the combo's selection change to the handlers that keep the enabling rules
// below.
BEGIN_COMMAND_MAP(CMainWindow, CDialog)
ON_BN_CLICKED(IDC_EXPORT, &CMainWindow::OnExport)
ON_BN_CLICKED(IDC_USERS_ACCESS, &CMainWindow::OnUsersAccessClicked)
ON_BN_CLICKED(IDC_ALLOW_MODIFY, &CMainWindow::OnAllowModifyClicked)
ON_BN_CLICKED(IDC_DENY_MODIFY, &CMainWindow::OnDenyModifyClicked)
ON_CBN_SELCHANGE(IDC_BUTTON_COUNT, &CMainWindow::OnButtonCountChanged)
ON_BN_CLICKED(IDC_MAINTAIN, &CMainWindow::OnMaintainClicked)
ON_BN_CLICKED(IDC_FLY_BY, &CMainWindow::OnFlyByClicked)
ON_BN_CLICKED(IDC_FILE_NAMING_ONLY, &CMainWindow::OnFileNamingOnlyClicked)
ON_BN_CLICKED(IDC_USE_MY_SETTINGS, &CMainWindow::OnUseMySettingsClicked)
END_COMMAND_MAP()

CMainWindow::CMainWindow(HWND parent, const std::wstring& deviceFolder)
    : CDialog(IDD_EXPORT, parent), deviceFolder_(deviceFolder) {
  // Loaded at the system's default icon size; OnInitDialog sets the same icon as both the large
  // and the small one.
  icon.Reset(HICON(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
}

// The icon and the progress window go with their owners, window or not.
CMainWindow::~CMainWindow() = default;

// Attaches each member to its control, so the handlers and ReadButtonOptions read the live
// controls.
void CMainWindow::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_BUTTON_COUNT, buttonCountCombo);
  DDX_Control(dx, IDC_USERS_ACCESS, usersAccessCheck);
  DDX_Control(dx, IDC_ALLOW_MODIFY, allowModifyRadio);
  DDX_Control(dx, IDC_DENY_MODIFY, denyModifyRadio);
  DDX_Control(dx, IDC_MAINTAIN, maintainCheck);
  DDX_Control(dx, IDC_SHARED_SETTINGS, sharedSettingsRadio);
  DDX_Control(dx, IDC_PER_USER_SETTINGS, perUserSettingsRadio);
  DDX_Control(dx, IDC_FLY_BY, flyByCheck);
  DDX_Control(dx, IDC_SHOW_PROGRESS, showProgressRadio);
  DDX_Control(dx, IDC_SUPPRESS_PROGRESS, suppressProgressRadio);
  DDX_Control(dx, IDC_FILE_NAMING_ONLY, fileNamingOnlyCheck);
  DDX_Control(dx, IDC_USE_MY_SETTINGS, useMySettingsCheck);
  DDX_Control(dx, IDC_SELF_RUNNING, selfRunningCheck);
  DDX_Control(dx, IDC_EXPORT, exportButton);
}

BOOL CMainWindow::OnInitDialog() {
  if (CWinApp* app = AfxGetApp()) app->SetAppName(kCaption);
  CDialog::OnInitDialog();
  SetIcon(icon.Get(), true);
  SetIcon(icon.Get(), false);

  // Without a model nothing can be exported, so the dialog ends as cancelled right away.
  if (!FindDeviceModel(deviceModel)) {
    AfxMessageBox(L"Could not find device type.");
    EndDialog(IDCANCEL);
    return FALSE;
  }
  buttonCount = ButtonCountForModel(deviceModel.modelName);

  // Inserted at explicit positions, the numbers stay in numeric order in the sorted list.
  for (int i = 0; i < buttonCount; ++i) {
    // Every button of the model starts allowed. Combo entry i shows the number i + 1.
    CheckButton(ButtonBox(i + 1), true);
    buttonCountCombo.InsertString(i, text::Format(L"%d", i + 1));
  }
  // The last entry is selected, so the whole button count is the starting choice.
  buttonCountCombo.SetCurSel(buttonCount - 1);

  perUserSettingsRadio.SetCheck(BST_CHECKED);
  allowModifyRadio.SetCheck(BST_CHECKED);
  selfRunningCheck.SetCheck(BST_CHECKED);
  showProgressRadio.SetCheck(BST_CHECKED);

  // The progress window is created once here; OnArchiveBegin shows it and OnArchiveEnd hides it
  // again.
  progressDialog.reset(new CDialog(IDD_PROGRESS));
  progressDialog->Create();
  progressBar.Attach(progressDialog->GetItem(IDC_PROGRESS_BAR));
  progressBar.SetRange(0, kProgressMaximum);
  progressBar.SetPos(0);
  progressBar.SetStep(kProgressStep);

  // On a nine-button model, boxes 10 to kMaxButtons are unchecked as well as hidden, so
  // ReadButtonOptions reports those buttons as not allowed.
  if (buttonCount == 9) {
    for (int n = 10; n <= kMaxButtons; ++n) {
      CheckButton(ButtonBox(n), false);
      ShowItem(ButtonBox(n), false);
    }
  }
  return TRUE;
}

void CMainWindow::OnDestroy() {
  icon.Close();
  if (progressDialog != nullptr) {
    // The bar lets go of its control before the window that owns the control is destroyed.
    progressBar.Detach();
    progressDialog.reset();
  }
}

// An empty device folder means the copy of "TPX.dat" beside the program.
bool CMainWindow::FindDeviceModel(ScannerModelRow& row) {
  return deviceFolder_.empty() ? ::FindDeviceModel(row) : FindDeviceModelIn(deviceFolder_, row);
}

ButtonOptions CMainWindow::ReadButtonOptions() const {
  ButtonOptions options;
  options.buttonCount = buttonCount;
  // Combo position 0 stands for number 1, so this is the number shown in the combo.
  options.selectedNumber = buttonCountCombo.GetCurSel() + 1;
  options.usersAccess = usersAccessCheck.IsChecked();
  options.allowModify = allowModifyRadio.IsChecked();
  options.denyModify = denyModifyRadio.IsChecked();
  // All kMaxButtons boxes are read, including the hidden ones beyond the model's count.
  for (int n = 1; n <= kMaxButtons; ++n) options.buttonAllowed[n - 1] = IsButtonChecked(ButtonBox(n));
  options.maintain = maintainCheck.IsChecked();
  options.shared = sharedSettingsRadio.IsChecked();
  options.flyBy = flyByCheck.IsChecked();
  options.suppressProgress = suppressProgressRadio.IsChecked();
  options.fileNamingOnly = fileNamingOnlyCheck.IsChecked();
  options.useMySettings = useMySettingsCheck.IsChecked();
  options.selfRunning = selfRunningCheck.IsChecked();
  return options;
}

// The record written into the package comes from the controls' current state, through the same
// options the export itself reads.
bool CMainWindow::WriteButtonConfiguration(CDPXScriptFile& file) {
  return ApplyConfiguration(file, BuildButtonConfiguration(ReadButtonOptions()));
}

// With entry 3 (number 4) chosen on a nine-button model, boxes 1 to 4 are enabled and 5 to 9
// disabled. Boxes past buttonCount are left alone.
void CMainWindow::EnableBoxesUpToSelection() {
  int selected = buttonCountCombo.GetCurSel();
  for (int i = 0; i < buttonCount; ++i) EnableItem(ButtonBox(i + 1), i <= selected);
}

void CMainWindow::EnableAllBoxes(bool enable) {
  for (int i = 0; i < buttonCount; ++i) EnableItem(ButtonBox(i + 1), enable);
}

// The boxes are enabled only while users' access is on and modifying is allowed. Turning access
// off disables both radios and every box.
void CMainWindow::OnUsersAccessClicked() {
  if (usersAccessCheck.IsChecked()) {
    allowModifyRadio.EnableWindow(true);
    denyModifyRadio.EnableWindow(true);
    if (allowModifyRadio.IsChecked()) EnableBoxesUpToSelection();
  } else {
    allowModifyRadio.EnableWindow(false);
    denyModifyRadio.EnableWindow(false);
    EnableAllBoxes(false);
  }
}

void CMainWindow::OnAllowModifyClicked() {
  if (allowModifyRadio.IsChecked()) EnableBoxesUpToSelection();
}

void CMainWindow::OnDenyModifyClicked() {
  if (denyModifyRadio.IsChecked()) EnableAllBoxes(false);
}

// A new count re-enables boxes only under the same two conditions; otherwise they keep their
// disabled state.
void CMainWindow::OnButtonCountChanged() {
  if (usersAccessCheck.IsChecked() && allowModifyRadio.IsChecked()) EnableBoxesUpToSelection();
}

void CMainWindow::OnMaintainClicked() {
  bool on = maintainCheck.IsChecked();
  sharedSettingsRadio.EnableWindow(on);
  perUserSettingsRadio.EnableWindow(on);
}

void CMainWindow::OnFlyByClicked() {
  bool on = flyByCheck.IsChecked();
  showProgressRadio.EnableWindow(on);
  suppressProgressRadio.EnableWindow(on);
}

// File naming only needs the user's own settings, so choosing it also checks that box.
void CMainWindow::OnFileNamingOnlyClicked() {
  if (fileNamingOnlyCheck.IsChecked()) useMySettingsCheck.SetCheck(BST_CHECKED);
}

// Clearing the user's own settings also clears file naming only, which keeps the pair consistent
// in both directions.
void CMainWindow::OnUseMySettingsClicked() {
  if (!useMySettingsCheck.IsChecked()) fileNamingOnlyCheck.SetCheck(BST_UNCHECKED);
}

bool CMainWindow::ChooseExportPath(std::wstring& path) {
  SYSTEMTIME today;
  GetLocalTime(&today);
  const bool selfRunning = selfRunningCheck.IsChecked();
  // The default name carries today's local date. The filter and the default extension follow the
  // self-running box as it is when the file is chosen.
  CFileDialog dialog(selfRunning ? L"exe" : L"dat",
                     DefaultExportFileName(today.wYear, today.wMonth, today.wDay, selfRunning),
                     OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                     selfRunning ? L"Execute files(*.exe)|*.exe||" : L"Data files(*.dat)|*.dat||", hwnd_);
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName();
  return true;
}

void CMainWindow::OnExport() {
  // Said before a file is chosen; the dialog stays for a later try.
  const std::wstring importing = RefuseWhileImporting(deviceModel);
  if (!importing.empty()) {
    AfxMessageBox(importing, MB_OK | MB_ICONERROR);
    return;
  }
  std::wstring path;
  if (!ChooseExportPath(path)) return;
  // The options are read once, so the extension check and the archive use the same self-running
  // choice.
  const ButtonOptions options = ReadButtonOptions();
  std::wstring message;
  // Only a Yes answer lets PrepareExportPath create a missing folder.
  auto askCreate = [](const std::wstring& question) { return AfxMessageBox(question, MB_YESNO) == IDYES; };
  // A refused place says why, and the dialog stays open for another choice.
  const std::vector<GuardedPlace> guarded = GuardedPlacesOf(deviceModel, deviceFolder_);
  if (!PrepareExportPath(path, options.selfRunning, guarded, askCreate, message)) {
    AfxMessageBox(message);
    return;
  }
  if (Archive(path, deviceModel, options.selfRunning, AllUsersShare(options), options.useMySettings))
    ui::ShowMessageBox(nullptr, L"Export Successful.", kCaption, MB_OK | MB_ICONINFORMATION);
  else
    AfxMessageBox(L"Could not export the file to the requested location.");
  // The dialog closes after an archive attempt whether it worked or not. Only an import refusal, a
  // cancelled file choice or a refused path keep it open.
  EndDialog(IDOK);
}

void CMainWindow::OnArchiveBegin() {
  // The counters start again for each archive, so a total from an earlier run is never reused.
  filesTotal_ = filesDone_ = 0;
  if (progressDialog != nullptr) {
    progressDialog->ShowWindow(SW_SHOW);
    UpdateWindow(progressDialog->GetSafeHwnd());
  }
  // The main dialog is hidden while the progress window is shown.
  ShowWindow(SW_HIDE);
}

// The total may never be reported, and then it stays 0.
void CMainWindow::OnArchiveTotal(int files) { filesTotal_ = files; }

void CMainWindow::OnArchiveFile(const std::wstring& fileName) {
  if (progressDialog == nullptr) return;
  // Knowing the total, the bar shows the share done; otherwise it steps and wraps.
  if (filesTotal_ > 0)
    progressBar.SetPos(kProgressMaximum * filesDone_ / filesTotal_);
  else
    progressBar.StepIt();
  ++filesDone_;
  progressDialog->SetItemText(IDC_PROGRESS_TEXT, L"Adding " + fileName);
  UpdateWindow(progressDialog->GetSafeHwnd());
}

void CMainWindow::OnArchiveEnd() {
  if (progressDialog == nullptr) return;
  // The bar is filled to the end even when files were stepped or rounded, and then the progress
  // window is hidden.
  progressBar.SetPos(kProgressMaximum);
  progressDialog->ShowWindow(SW_HIDE);
}
