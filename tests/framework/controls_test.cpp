// Control wrappers on the real controls of the test dialog: check boxes, combo box, progress bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdialog.h"

namespace {

// Each test gets a freshly created dialog, so a state changed in one test does not carry into the
// next.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.Create()); }
  CTestDialog dialog;
};

TEST_F(ControlsTest, ButtonCheckStateTextEnableAndShow) {
  CButton& option = dialog.detailOption;
  for (int state : {BST_CHECKED, BST_UNCHECKED}) {
    option.SetCheck(state);
    EXPECT_EQ(state, option.GetCheck());
    EXPECT_EQ(state == BST_CHECKED, option.IsChecked());
  }
  EXPECT_EQ(L"Detail option", option.GetWindowText());
  option.SetWindowText(L"Renamed & more");
  EXPECT_EQ(L"Renamed & more", dialog.GetItemText(IDC_DETAIL_OPTION));

  // The detail option starts disabled, and enabling it through the wrapper is seen through the
  // dialog's item query.
  EXPECT_FALSE(option.IsWindowEnabled());
  option.EnableWindow(true);
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_DETAIL_OPTION));

  // The dialog is shown first because a control counts as visible only when its parent is visible
  // too.
  dialog.ShowWindow(SW_SHOW);
  dialog.ShowItem(IDC_DETAIL_OPTION, false);
  EXPECT_FALSE(option.IsWindowVisible());
  dialog.ShowItem(IDC_DETAIL_OPTION, true);
  EXPECT_TRUE(option.IsWindowVisible());
}

TEST_F(ControlsTest, ComboBoxInsertsAtPositionsAddsSortedAndSelects) {
  CComboBox& combo = dialog.countCombo;
  combo.ResetContent();
  EXPECT_EQ(0, combo.GetCount());
  EXPECT_EQ(CB_ERR, combo.GetCurSel());

  // Inserting at -1 appends and inserting at 0 puts the item first, whatever the sort. AddString
  // sorts by text, and "20" < "3" < "9" as strings, so "3" lands at index 1.
  EXPECT_EQ(0, combo.InsertString(-1, L"9"));
  EXPECT_EQ(0, combo.InsertString(0, L"20"));
  EXPECT_EQ(1, combo.AddString(L"3"));  // the sorted style places it between "20" and "9"
  std::vector<std::wstring> items;
  for (int i = 0; i < combo.GetCount(); ++i) items.push_back(combo.GetLBText(i));
  EXPECT_EQ((std::vector<std::wstring>{L"20", L"3", L"9"}), items);

  EXPECT_EQ(2, combo.SetCurSel(2));
  EXPECT_EQ(2, combo.GetCurSel());
  // An index past the end gives empty text.
  EXPECT_EQ(L"", combo.GetLBText(7));
  EXPECT_EQ(CB_ERR, combo.SetCurSel(-1));
  EXPECT_EQ(CB_ERR, combo.GetCurSel());
}

TEST_F(ControlsTest, ProgressBarStepsOffsetsAndStartsOverPastItsMaximum) {
  CProgressCtrl& bar = dialog.progress;
  bar.SetRange(0, 120);
  int lower = -1, upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(0, lower);
  EXPECT_EQ(120, upper);

  // SetPos and OffsetPos return the position before the change.
  EXPECT_EQ(0, bar.SetPos(0));
  EXPECT_EQ(0, bar.OffsetPos(1));
  EXPECT_EQ(1, bar.GetPos());
  EXPECT_EQ(1, bar.SetPos(0));

  bar.SetStep(3);
  // StepIt also returns the previous position: 0, 3, ... up to 117, which leaves the bar at 40 × 3
  // = 120.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(3 * i, bar.StepIt());
  EXPECT_EQ(120, bar.GetPos());
  EXPECT_EQ(120, bar.StepIt());
  EXPECT_LT(bar.GetPos(), 120);  // the 41st step wraps instead of sticking at the maximum

  const int wrapped = bar.GetPos();
  EXPECT_EQ(wrapped, bar.SetPos(120));
  EXPECT_EQ(120, bar.GetPos());
}

}  // namespace
