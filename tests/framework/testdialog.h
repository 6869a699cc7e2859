// A small dialog that exercises the dialog base: bound controls, a command map, icons, failures.
#pragma once
#include <windows.h>

#include "dialog.h"
#include "testdialogids.h"

class CTestDialog : public CDialog {
 public:
  explicit CTestDialog(HWND parent = nullptr) : CDialog(IDD_TEST, parent) {}

  // Options as the dialog showed them when OK was pressed, packed into one number:
  // 1 details switch, 2 detail option, 4 second radio, 8 x the selected count position.
  int Summary() const;

  CButton detailsSwitch;
  CButton detailOption;
  CButton secondRadio;
  CComboBox countCombo;
  CProgressCtrl progress;

  bool failInInit = false;  // OnInitDialog raises an exception
  int initCount = 0;
  int destroyCount = 0;
  int okSummary = -1;  // Summary() at OnOK
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnDestroy() override;

 private:
  void OnDetailsSwitchClicked();
  void OnCountChanged();
  void OnFailClicked();
  DECLARE_COMMAND_MAP()
};
