// The dialog base under Wine: the test dialog created for real and driven by Win32 messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testdialog.h"

namespace {

// SendMessageW runs the click and its handlers before returning, so checks made right after see
// the result.
void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// Tells the dialog that the user picked `index` in its combo box, as the platform would.
void ChooseInCombo(const CDialog& dialog, int id, int index) {
  HWND combo = dialog.GetItem(id);
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's pick would produce
  // is sent by hand.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}

// Create runs the initialisation once and leaves the window hidden. Every bound member's handle
// must be the template's control with the same id.
TEST(DialogTest, ModelessDialogStartsHiddenWithBoundControlsIconsAndItems) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  HWND hwnd = dialog.GetSafeHwnd();
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(1, dialog.initCount);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(dialog.IsModal());

  const std::pair<int, const CWnd*> bound[] = {{IDC_DETAILS_SWITCH, &dialog.detailsSwitch},
                                               {IDC_DETAIL_OPTION, &dialog.detailOption},
                                               {IDC_SECOND_RADIO, &dialog.secondRadio},
                                               {IDC_COUNT_COMBO, &dialog.countCombo},
                                               {IDC_PROGRESS, &dialog.progress}};
  for (const auto& [id, control] : bound) {
    EXPECT_NE(nullptr, control->GetSafeHwnd()) << id;
    EXPECT_EQ(GetDlgItem(hwnd, id), control->GetSafeHwnd()) << id;
  }

  // The icons must differ so that each WM_GETICON check can tell the big icon from the small one.
  ASSERT_NE(dialog.bigIcon, dialog.smallIcon);
  EXPECT_EQ(dialog.bigIcon, HICON(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)));
  EXPECT_EQ(dialog.smallIcon, HICON(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0)));

  // Items inserted at positions stay in numeric order in a sorted list: "10" is not second.
  std::vector<std::wstring> items;
  for (int i = 0; i < dialog.countCombo.GetCount(); ++i) items.push_back(dialog.countCombo.GetLBText(i));
  std::vector<std::wstring> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(std::to_wstring(i));
  EXPECT_EQ(expected, items);
  // The dialog starts with the last of the twelve items, index 11, selected.
  EXPECT_EQ(11, dialog.countCombo.GetCurSel());

  // One window per object.
  EXPECT_FALSE(dialog.Create());
  // A second modal run on an object that already has a window returns -1 and leaves the window and
  // the initialisation count as they were.
  EXPECT_EQ(-1, dialog.DoModal());
  EXPECT_EQ(hwnd, dialog.GetSafeHwnd());
  EXPECT_EQ(1, dialog.initCount);
}

// The details switch's handler enables or disables the detail option to follow the switch's new
// check state.
TEST(DialogTest, ClickTogglesAutomaticButtonsAndRunsTheMappedHandler) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_FALSE(dialog.IsItemEnabled(IDC_DETAIL_OPTION));

  Click(dialog.detailsSwitch.GetSafeHwnd());
  EXPECT_TRUE(dialog.detailsSwitch.IsChecked());
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_DETAIL_OPTION));

  Click(dialog.detailsSwitch.GetSafeHwnd());
  EXPECT_FALSE(dialog.detailsSwitch.IsChecked());
  EXPECT_FALSE(dialog.IsItemEnabled(IDC_DETAIL_OPTION));

  // The platform keeps automatic radio buttons of one group exclusive.
  EXPECT_TRUE(dialog.IsButtonChecked(IDC_FIRST_RADIO));
  Click(dialog.secondRadio.GetSafeHwnd());
  EXPECT_TRUE(dialog.secondRadio.IsChecked());
  EXPECT_FALSE(dialog.IsButtonChecked(IDC_FIRST_RADIO));
}

TEST(DialogTest, CommandsAreDispatchedByControlIdAndNotificationCode) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  HWND hwnd = dialog.GetSafeHwnd();
  HWND combo = dialog.GetItem(IDC_COUNT_COMBO);

  // A drop-down notification from the combo is not mapped to the handler, so the status keeps its
  // first text.
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_COUNT_COMBO, CBN_DROPDOWN), LPARAM(combo));
  EXPECT_EQ(L"Nothing chosen", dialog.GetItemText(IDC_STATUS));

  ChooseInCombo(dialog, IDC_COUNT_COMBO, 4);
  EXPECT_EQ(L"Selected 5", dialog.GetItemText(IDC_STATUS));

  // Same notification code from another control: not this handler.
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_STATUS, CBN_SELCHANGE), 0);
  EXPECT_EQ(L"Selected 5", dialog.GetItemText(IDC_STATUS));
}

// The IDC_FAIL handler throws. The modeless dialog destroys its window once and drops its handle,
// and nothing reaches the test.
TEST(DialogTest, ExceptionInAHandlerDestroysAModelessDialogQuietly) {
  CTestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  HWND hwnd = dialog.GetSafeHwnd();
  Click(dialog.GetItem(IDC_FAIL));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(nullptr, dialog.GetSafeHwnd());
  EXPECT_EQ(1, dialog.destroyCount);
}

TEST(DialogTest, ExceptionDuringInitialisationFailsModelessCreation) {
  CTestDialog dialog;
  dialog.failInInit = true;
  EXPECT_FALSE(dialog.Create());
  EXPECT_EQ(nullptr, dialog.GetSafeHwnd());
}

// A binding to a control the template lacks is a fault of the program: the dialog does not run.
class CWrongBindingDialog : public CTestDialog {
 protected:
  // Id 4242 is not in the template, so the binding fails. Create then returns false, and DoModal
  // returns IDABORT.
  void DoDataExchange(CDataExchange* dx) override {
    CTestDialog::DoDataExchange(dx);
    DDX_Control(dx, 4242, missing_);
  }

 private:
  CWnd missing_;
};

TEST(DialogTest, BindingToAMissingControlFailsTheDialog) {
  CWrongBindingDialog modeless;
  EXPECT_FALSE(modeless.Create());
  EXPECT_EQ(nullptr, modeless.GetSafeHwnd());
  CWrongBindingDialog modal;
  EXPECT_EQ(IDABORT, modal.DoModal());
}

// Cancel on a modeless dialog only hides it. The window lives until the object goes out of scope.
TEST(DialogTest, EndingAModelessDialogHidesItAndDestroyingTheObjectDestroysTheWindow) {
  HWND hwnd;
  {
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    hwnd = dialog.GetSafeHwnd();
    dialog.ShowWindow(SW_SHOW);
    ASSERT_TRUE(IsWindowVisible(hwnd));
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindow(hwnd));
  }
  EXPECT_FALSE(IsWindow(hwnd));
}

// A test dialog that posts its own user's actions once it is initialised, so that the
// modal loop of DoModal runs them.
class CScriptedDialog : public CTestDialog {
 public:
  std::function<void(CScriptedDialog&)> script;

 protected:
  // The script runs inside initialisation, before the modal loop starts. Actions are posted, so
  // they wait in the queue until the loop runs them; EndDialog called here ends the run before the
  // dialog is ever used.
  BOOL OnInitDialog() override {
    BOOL focus = CTestDialog::OnInitDialog();
    if (script) script(*this);
    return focus;
  }
};

// Queued, not sent, so that the click runs inside the modal loop and not during initialisation.
void PostClick(const CDialog& dialog, int id) { PostMessageW(dialog.GetItem(id), BM_CLICK, 0, 0); }

// The expected OK summary is written as 1 | 4 | 11 * 8, which is 93. It stays -1 whenever OK is
// not pressed. The close box ends a run like Cancel, and a throwing handler ends it with IDABORT.
// Every run destroys its window exactly once.
TEST(DialogTest, ModalRunsEndWithTheCodeOfHowTheyEnded) {
  struct Case {
    const char* name;
    std::function<void(CScriptedDialog&)> script;
    INT_PTR result;
    int okSummary;
  };
  const Case cases[] = {
      {"details on, second radio, OK",
       [](CScriptedDialog& d) {
         PostClick(d, IDC_DETAILS_SWITCH);
         PostClick(d, IDC_SECOND_RADIO);
         PostClick(d, IDOK);
       },
       IDOK, 1 | 4 | 11 * 8},
      {"Cancel button", [](CScriptedDialog& d) { PostClick(d, IDCANCEL); }, IDCANCEL, -1},
      {"close box", [](CScriptedDialog& d) { PostMessageW(d.GetSafeHwnd(), WM_CLOSE, 0, 0); }, IDCANCEL, -1},
      {"own code", [](CScriptedDialog& d) { d.EndDialog(42); }, 42, -1},
      {"failing handler", [](CScriptedDialog& d) { PostClick(d, IDC_FAIL); }, IDABORT, -1},
  };
  for (const Case& c : cases) {
    CScriptedDialog dialog;
    dialog.script = c.script;
    EXPECT_EQ(c.result, dialog.DoModal()) << c.name;
    EXPECT_EQ(c.okSummary, dialog.okSummary) << c.name;
    EXPECT_EQ(1, dialog.destroyCount) << c.name;
    EXPECT_EQ(nullptr, dialog.GetSafeHwnd()) << c.name;
  }
}

// The two failures have different codes: a throwing initialisation gives IDABORT, while a template
// id that does not exist gives -1.
TEST(DialogTest, ModalRunFailsQuietlyWhenInitialisationThrowsOrTheTemplateIsMissing) {
  CTestDialog failing;
  failing.failInInit = true;
  EXPECT_EQ(IDABORT, failing.DoModal());

  CDialog missing(4242);
  EXPECT_EQ(-1, missing.DoModal());
}

}  // namespace
