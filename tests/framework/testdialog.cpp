// The framework's test dialog: enabling rule, selection text, a handler that fails.
#include "testdialog.h"

#include "exception.h"

// Clicking the details switch, changing the count selection and clicking the fail button each
// reach their handler below.
BEGIN_COMMAND_MAP(CTestDialog, CDialog)
ON_BN_CLICKED(IDC_DETAILS_SWITCH, &CTestDialog::OnDetailsSwitchClicked)
ON_CBN_SELCHANGE(IDC_COUNT_COMBO, &CTestDialog::OnCountChanged)
ON_BN_CLICKED(IDC_FAIL, &CTestDialog::OnFailClicked)
END_COMMAND_MAP()

int CTestDialog::Summary() const {
  // Each option sets its own bit, and the selection position is scaled by 8 above them. For
  // example, the switch and the second radio checked with position 11 give 1 | 4 | 88 = 93.
  return (detailsSwitch.IsChecked() ? 1 : 0) | (detailOption.IsChecked() ? 2 : 0) |
         (secondRadio.IsChecked() ? 4 : 0) | (countCombo.GetCurSel() * 8);
}

BOOL CTestDialog::OnInitDialog() {
  ++initCount;
  // Throws before the base setup, so a failing init still counts in initCount but sets no icons
  // and fills no controls.
  if (failInInit) throw new CException;
  CDialog::OnInitDialog();
  bigIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  smallIcon = ::LoadIconW(nullptr, IDI_INFORMATION);
  SetIcon(bigIcon, true);
  SetIcon(smallIcon, false);
  // Explicit positions keep numeric order although the list has the sorted style.
  for (int i = 0; i < 12; ++i) countCombo.InsertString(i, std::to_wstring(i + 1));
  // Position 11 shows "12". With the first radio checked below, an untouched dialog sums to 88
  // plus the switch and option bits.
  countCombo.SetCurSel(11);
  CheckButton(IDC_FIRST_RADIO, true);
  // A range of 120 in steps of 3 fills the bar in 40 steps.
  progress.SetRange(0, 120);
  progress.SetStep(3);
  return TRUE;
}

void CTestDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_DETAILS_SWITCH, detailsSwitch);
  DDX_Control(dx, IDC_DETAIL_OPTION, detailOption);
  DDX_Control(dx, IDC_SECOND_RADIO, secondRadio);
  DDX_Control(dx, IDC_COUNT_COMBO, countCombo);
  DDX_Control(dx, IDC_PROGRESS, progress);
}

void CTestDialog::OnOK() {
  // Taken before the base handler, so okSummary reflects the controls as they were when OK was
  // pressed.
  okSummary = Summary();
  CDialog::OnOK();
}

void CTestDialog::OnDestroy() { ++destroyCount; }

// The option can be used only while the switch is checked.
void CTestDialog::OnDetailsSwitchClicked() { detailOption.EnableWindow(detailsSwitch.IsChecked()); }

void CTestDialog::OnCountChanged() {
  // The status shows the chosen entry's text, for example "Selected 12" for position 11.
  SetItemText(IDC_STATUS, L"Selected " + countCombo.GetLBText(countCombo.GetCurSel()));
}

// Raises from inside a command handler, so tests can see what the dialog base does with it.
void CTestDialog::OnFailClicked() { throw new CException; }
