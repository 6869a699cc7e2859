// The export dialog: the user's choices, their enabling rules, and the export itself,
// which it runs as the archive engine's host.
#pragma once
#include <memory>
#include <string>

#include "archivesetting.h"
#include "buttonoptions.h"
#include "dialog.h"
#include "handle.h"
#include "scannermodel.h"

class CMainWindow : public CDialog, public CArchiveSetting {
 public:
  // deviceFolder: where "TPX.dat" is read; empty means beside the program.
  explicit CMainWindow(HWND parent = nullptr, const std::wstring& deviceFolder = std::wstring());
  ~CMainWindow() override;

  // The dialog's controls as options, the single source of the configuration record.
  ButtonOptions ReadButtonOptions() const;
  int GetButtonCount() const { return buttonCount; }
  CDialog* GetProgressDialog() const { return progressDialog.get(); }

  bool WriteButtonConfiguration(CDPXScriptFile& file) override;
  void OnArchiveBegin() override;
  void OnArchiveEnd() override;
  void OnArchiveFile(const std::wstring& fileName) override;
  void OnArchiveTotal(int files) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnDestroy() override;

  void OnExport();
  void OnUsersAccessClicked();
  void OnAllowModifyClicked();
  void OnDenyModifyClicked();
  void OnButtonCountChanged();
  void OnMaintainClicked();
  void OnFlyByClicked();
  void OnFileNamingOnlyClicked();
  void OnUseMySettingsClicked();

  bool FindDeviceModel(ScannerModelRow& row);
  bool ChooseExportPath(std::wstring& path);

  CScopedIcon icon;
  CProgressCtrl progressBar;
  std::unique_ptr<CDialog> progressDialog;
  CComboBox buttonCountCombo;
  CButton usersAccessCheck, allowModifyRadio, denyModifyRadio, maintainCheck, sharedSettingsRadio,
      perUserSettingsRadio, flyByCheck, showProgressRadio, suppressProgressRadio, fileNamingOnlyCheck,
      useMySettingsCheck, selfRunningCheck, exportButton;
  ScannerModelRow deviceModel;
  int buttonCount = 9;

 private:
  // Enables box i exactly when i <= the chosen position (boxes 1 to the number chosen).
  void EnableBoxesUpToSelection();
  void EnableAllBoxes(bool enable);

  std::wstring deviceFolder_;
  int filesTotal_ = 0;
  int filesDone_ = 0;

  DECLARE_COMMAND_MAP()
};
