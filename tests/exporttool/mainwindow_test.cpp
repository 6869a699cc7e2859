// The export dialog created from its template on a real screen and driven by Win32
// messages: start-up, enabling rules, the record it gives, and the export procedure.
#include "mainwindow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "app.h"
#include "exportpath.h"
#include "filesystem.h"
#include "importguard.h"
#include "installfixture.h"
#include "resource.h"
#include "scriptfile.h"
#include "testfiles.h"
#include "ui.h"

namespace {

using namespace testsupport;

// Message boxes take their caption from the application object, as in the program.
CWinApp testApp(L"exporttool tests");

// Maps a button number counted from 1 to its check box ID; the tests take the box IDs to follow
// IDC_BUTTON_BASE in order.
int Box(int n) { return IDC_BUTTON_BASE + n; }

// Whether the control itself is shown, whatever its dialog is.
bool IsShown(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// BM_CLICK is sent, not posted, so the dialog's handler has run when Click returns, and it toggles
// a check box as a user click would.
void Click(const CDialog& dialog, int id) { SendMessageW(dialog.GetItem(id), BM_CLICK, 0, 0); }

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand; the items run from
// "1" upward, hence index number - 1.
void ChooseNumber(const CDialog& dialog, int number) {
  HWND combo = dialog.GetItem(IDC_BUTTON_COUNT);
  SendMessageW(combo, CB_SETCURSEL, WPARAM(number - 1), 0);
  SendMessageW(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_BUTTON_COUNT, CBN_SELCHANGE), LPARAM(combo));
}

// Returns the first GUID in RowsByGuid whose model name gives the wanted count; throwing ends the
// test instead of opening an unrelated model.
std::wstring ModelWithButtons(int count) {
  for (const auto& [guid, row] : g_scannerModel->RowsByGuid())
    if (ButtonCountForModel(row.modelName) == count) return guid;
  throw std::runtime_error("no model with that many buttons");
}

// A copy of each message-box request, kept for the checks after the action.
struct Shown {
  std::wstring text;
  std::wstring caption;
  UINT type;
  HWND owner;
};

// A machine with "TPX.dat" naming a device type, the dialog created modeless and shown,
// and every message box recorded and answered.
class MainWindowTest : public ::testing::Test {
 protected:
  // Each call rewrites TPX.dat and replaces any earlier dialog, so a loop can open a fresh window
  // for each case.
  void Open(const std::wstring& deviceType) {
    WriteFileBytes(device / L"TPX.dat", ScriptFileBytes({{L"Device", L"Type", deviceType}}));
    dialog.reset(new CMainWindow(nullptr, device.Path()));
    ASSERT_TRUE(dialog->Create());
  }
  // A modeless dialog that ends hides itself: shown first, that tells whether it ended.
  // Only the tests that need it do this, as Wine takes seconds to map a window.
  void Show() { ShowWindow(dialog->GetSafeHwnd(), SW_SHOW); }
  // The dialog is created without a parent, so this reflects its own visibility.
  bool Visible() const { return IsWindowVisible(dialog->GetSafeHwnd()) != FALSE; }
  std::vector<std::wstring> ComboItems() const {
    CComboBox combo(dialog->GetItem(IDC_BUTTON_COUNT));
    std::vector<std::wstring> items;
    // Reads the combo's item texts in list order.
    for (int i = 0; i < combo.GetCount(); ++i) items.push_back(combo.GetLBText(i));
    return items;
  }
  // Runs "Export..." with the save-file dialog answering `chosen` (empty: cancelled).
  void Export(const std::wstring& chosen) {
    // The hook lasts only for this call: it records the request and answers with chosen, reporting
    // a cancel when chosen is empty.
    ui::ScopedSaveFileHook saveHook([&](const ui::SaveFileRequest& request, std::wstring& path) {
      saveRequests.push_back(request);
      path = chosen;
      return !chosen.empty();
    });
    // The click runs the whole export before returning, so the checks that follow see its outcome.
    Click(*dialog, IDC_EXPORT);
  }

  CTempFolder device, out;
  std::unique_ptr<CMainWindow> dialog;
  std::vector<Shown> shown;
  // The reply to yes/no questions; a test sets IDYES before an export that should create a folder.
  int answer = IDNO;
  // Installed for the fixture's lifetime, so every message box is recorded and answered at once
  // instead of blocking the test.
  ui::ScopedMessageBoxHook boxes{[this](const ui::MessageBoxRequest& r) {
    shown.push_back({r.text, r.caption, r.type, r.owner});
    return (r.type & MB_YESNO) == MB_YESNO ? answer : IDOK;
  }};
  std::vector<ui::SaveFileRequest> saveRequests;
};

// Without users' access, the nine boxes are checked but disabled, and boxes 10 to 20 are hidden.
// The radio pairs keep their defaults but stay disabled until their switch is checked. IsShown is
// used because the dialog itself is not shown here.
TEST_F(MainWindowTest, NineButtonModelStartsWithTheDocumentedState) {
  Open(ModelWithButtons(9));
  EXPECT_EQ(dialog->GetButtonCount(), 9);
  EXPECT_EQ(ComboItems(), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"}));
  // Index 8 is the item "9", the model's full count.
  EXPECT_EQ(SendMessageW(dialog->GetItem(IDC_BUTTON_COUNT), CB_GETCURSEL, 0, 0), 8);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_TRUE(dialog->IsButtonChecked(Box(n))) << n;
    EXPECT_FALSE(dialog->IsItemEnabled(Box(n))) << n;
    EXPECT_TRUE(IsShown(dialog->GetItem(Box(n)))) << n;
  }
  for (int n = 10; n <= 20; ++n) {
    EXPECT_FALSE(dialog->IsButtonChecked(Box(n))) << n;
    EXPECT_FALSE(IsShown(dialog->GetItem(Box(n)))) << n;
  }
  for (int id : {IDC_PER_USER_SETTINGS, IDC_ALLOW_MODIFY, IDC_SELF_RUNNING, IDC_SHOW_PROGRESS})
    EXPECT_TRUE(dialog->IsButtonChecked(id)) << id;
  for (int id : {IDC_USERS_ACCESS, IDC_MAINTAIN, IDC_FLY_BY, IDC_FILE_NAMING_ONLY, IDC_USE_MY_SETTINGS,
                 IDC_SHARED_SETTINGS, IDC_DENY_MODIFY, IDC_SUPPRESS_PROGRESS})
    EXPECT_FALSE(dialog->IsButtonChecked(id)) << id;
  for (int id : {IDC_ALLOW_MODIFY, IDC_DENY_MODIFY, IDC_SHARED_SETTINGS, IDC_PER_USER_SETTINGS,
                 IDC_SHOW_PROGRESS, IDC_SUPPRESS_PROGRESS})
    EXPECT_FALSE(dialog->IsItemEnabled(id)) << id;
  // Message boxes use this name, not the one testApp was built with.
  EXPECT_EQ(AfxGetAppName(), L"Export Settings");
  EXPECT_NE(SendMessageW(dialog->GetSafeHwnd(), WM_GETICON, ICON_BIG, 0), 0);
  ASSERT_NE(dialog->GetProgressDialog(), nullptr);
  // The progress window exists from the start but is hidden.
  EXPECT_FALSE(dialog->GetProgressDialog()->IsWindowVisible());
  EXPECT_TRUE(shown.empty());
}

TEST_F(MainWindowTest, TwentyButtonModelOffersTwentyInNumericOrder) {
  Open(ModelWithButtons(20));
  EXPECT_EQ(dialog->GetButtonCount(), 20);
  std::vector<std::wstring> expected;
  for (int n = 1; n <= 20; ++n) expected.push_back(std::to_wstring(n));
  EXPECT_EQ(ComboItems(), expected);
  EXPECT_EQ(SendMessageW(dialog->GetItem(IDC_BUTTON_COUNT), CB_GETCURSEL, 0, 0), 19);
  for (int n = 1; n <= 20; ++n) {
    EXPECT_TRUE(dialog->IsButtonChecked(Box(n))) << n;
    EXPECT_TRUE(IsShown(dialog->GetItem(Box(n)))) << n;
  }
}

// Each case lacks a usable Type: no file, a Type that matches no model, or only another key.
// DoModal then ends with IDCANCEL after one exclamation box.
TEST_F(MainWindowTest, AnUnknownDeviceEndsTheDialogWithItsMessage) {
  const struct {
    const char* name;
    bool writeFile;
    std::wstring type;
  } cases[] = {
      {"no TPX.dat", false, L""},
      {"unknown type", true, L"00000000-0000-0000-0000-000000000000"},
      {"no Type key", true, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    if (c.writeFile)
      WriteFileBytes(
          folder / L"TPX.dat",
          ScriptFileBytes(c.type.empty() ? std::vector<ConfigValue>{{L"Device", L"Port", L"USB"}}
                                         : std::vector<ConfigValue>{{L"Device", L"Type", c.type}}));
    // The fixture's hook records across iterations, so the list is emptied for each case.
    shown.clear();
    CMainWindow window(nullptr, folder.Path());
    EXPECT_EQ(window.DoModal(), IDCANCEL);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Could not find device type.");
    EXPECT_EQ(shown[0].caption, L"Export Settings");
    EXPECT_EQ(shown[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
  }
}

TEST_F(MainWindowTest, DeviceTypeIsMatchedWhateverItsCase) {
  std::wstring guid = ModelWithButtons(20);
  // Lower-casing the GUID text still finds the twenty-button model.
  for (auto& c : guid) c = wchar_t(towlower(c));
  Open(guid);
  EXPECT_EQ(dialog->GetButtonCount(), 20);
  EXPECT_TRUE(shown.empty());
}

// The boxes follow the chosen number only while users' access is on and allow is chosen. Deny
// disables every box but keeps its check, and a number chosen while denied (3) takes effect once
// allow is chosen again.
TEST_F(MainWindowTest, UsersAccessEnablesTheBoxesUpToTheChosenNumber) {
  Open(ModelWithButtons(9));
  auto enabledBoxes = [&] {
    std::wstring s;
    for (int n = 1; n <= 9; ++n) s += dialog->IsItemEnabled(Box(n)) ? L'+' : L'-';
    return s;
  };
  ChooseNumber(*dialog, 5);
  EXPECT_EQ(enabledBoxes(), L"---------");  // without users' access the number changes nothing
  Click(*dialog, IDC_USERS_ACCESS);
  EXPECT_TRUE(dialog->IsItemEnabled(IDC_ALLOW_MODIFY));
  EXPECT_TRUE(dialog->IsItemEnabled(IDC_DENY_MODIFY));
  EXPECT_EQ(enabledBoxes(), L"+++++----");
  ChooseNumber(*dialog, 8);
  EXPECT_EQ(enabledBoxes(), L"++++++++-");
  Click(*dialog, Box(2));
  Click(*dialog, IDC_DENY_MODIFY);
  EXPECT_EQ(enabledBoxes(), L"---------");
  ChooseNumber(*dialog, 3);  // denied: the number changes nothing
  EXPECT_EQ(enabledBoxes(), L"---------");
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(dialog->IsButtonChecked(Box(n)), n != 2) << n;
  Click(*dialog, IDC_ALLOW_MODIFY);
  EXPECT_EQ(enabledBoxes(), L"+++------");
  Click(*dialog, IDC_USERS_ACCESS);
  EXPECT_FALSE(dialog->IsItemEnabled(IDC_ALLOW_MODIFY));
  EXPECT_FALSE(dialog->IsItemEnabled(IDC_DENY_MODIFY));
  EXPECT_EQ(enabledBoxes(), L"---------");
  // Turning users' access back on restores the allow choice together with the number 3.
  Click(*dialog, IDC_USERS_ACCESS);  // back on with "allow" still chosen
  EXPECT_EQ(enabledBoxes(), L"+++------");
}

// Maintaining enables the shared and per-user radios, and fly-by enables show and suppress;
// unchecking the switch disables them again.
TEST_F(MainWindowTest, PairedOptionsFollowTheirSwitches) {
  Open(ModelWithButtons(9));
  const struct {
    int check;
    int first, second;
  } pairs[] = {{IDC_MAINTAIN, IDC_SHARED_SETTINGS, IDC_PER_USER_SETTINGS},
               {IDC_FLY_BY, IDC_SHOW_PROGRESS, IDC_SUPPRESS_PROGRESS}};
  for (const auto& p : pairs) {
    Click(*dialog, p.check);
    EXPECT_TRUE(dialog->IsItemEnabled(p.first)) << p.check;
    EXPECT_TRUE(dialog->IsItemEnabled(p.second)) << p.check;
    Click(*dialog, p.check);
    EXPECT_FALSE(dialog->IsItemEnabled(p.first)) << p.check;
    EXPECT_FALSE(dialog->IsItemEnabled(p.second)) << p.check;
  }
  // File naming only brings the current settings; dropping them drops file naming only.
  Click(*dialog, IDC_FILE_NAMING_ONLY);
  EXPECT_TRUE(dialog->IsButtonChecked(IDC_USE_MY_SETTINGS));
  Click(*dialog, IDC_FILE_NAMING_ONLY);
  EXPECT_FALSE(dialog->IsButtonChecked(IDC_FILE_NAMING_ONLY));
  // Unchecking file naming only keeps the current settings it brought.
  EXPECT_TRUE(dialog->IsButtonChecked(IDC_USE_MY_SETTINGS));
  Click(*dialog, IDC_FILE_NAMING_ONLY);
  Click(*dialog, IDC_USE_MY_SETTINGS);
  EXPECT_FALSE(dialog->IsButtonChecked(IDC_USE_MY_SETTINGS));
  EXPECT_FALSE(dialog->IsButtonChecked(IDC_FILE_NAMING_ONLY));
}

// Renders the dialog's options as the Shared flag followed by key=value pairs in record order,
// without sections, as UTF-8.
std::string Record(const CMainWindow& window) {
  ButtonOptions options = window.ReadButtonOptions();
  std::wstring all = AllUsersShare(options) ? L"Shared=1;" : L"Shared=0;";
  for (const auto& s : BuildButtonConfiguration(options)) all += s.key + L"=" + s.value + L";";
  return Utf8(all);
}

TEST_F(MainWindowTest, RecordOfTheDialogAsItStarts) {
  Open(ModelWithButtons(9));
  EXPECT_EQ(Record(*dialog), "Shared=0;Number=9;DisplayFileNamingOnly=0;");
}

TEST_F(MainWindowTest, RecordOfEveryOptionChosenOnTwentyButtons) {
  Open(ModelWithButtons(20));
  ChooseNumber(*dialog, 12);
  Click(*dialog, IDC_USERS_ACCESS);
  Click(*dialog, Box(3));
  Click(*dialog, Box(7));
  Click(*dialog, IDC_MAINTAIN);
  Click(*dialog, IDC_SHARED_SETTINGS);
  Click(*dialog, IDC_FLY_BY);
  Click(*dialog, IDC_SUPPRESS_PROGRESS);
  Click(*dialog, IDC_USE_MY_SETTINGS);
  // The same record as the twelve-button row of the button options table, with buttons 3 and 7
  // restricted, here reached by clicks.
  EXPECT_EQ(Record(*dialog),
            "Shared=1;Number=12;HideConfig=0;Restricted Button=3;7;;DisplayFileNamingOnly=0;Silent=1;ID=;");

  // The same values reach a configuration file through the engine's hook.
  const std::wstring path = out / L"config.dat";
  CDPXScriptFile file;
  file.LoadFile(path.c_str());
  ASSERT_TRUE(dialog->WriteButtonConfiguration(file));
  // The file groups keys under their section: DisplayFileNamingOnly moves up beside HideConfig,
  // and ID beside Restricted Button, ahead of Flyby Mode.
  EXPECT_EQ(ReadFileBytes(path), ScriptFileBytes({{L"Buttons", L"Number", L"12"},
                                                  {L"Menu", L"HideConfig", L"0"},
                                                  {L"Menu", L"DisplayFileNamingOnly", L"0"},
                                                  {L"Button Settings", L"Restricted Button", L"3;7;"},
                                                  {L"Button Settings", L"ID", L""},
                                                  {L"Flyby Mode", L"Silent", L"1"}}))
      << "sections in the order they were first set";
}

// Shared without maintaining gives Shared=0. Unchecking users' access drops the restricted list
// although box 4 stays unchecked. Box 8, unchecked before choosing 5, is still listed.
TEST_F(MainWindowTest, RecordOfOtherStates) {
  const struct {
    const char* name;
    void (*drive)(CMainWindow&);
    const char* record;
  } cases[] = {
      {"allow, every box checked", [](CMainWindow& d) { Click(d, IDC_USERS_ACCESS); },
       "Shared=0;Number=9;HideConfig=0;Restricted Button=;DisplayFileNamingOnly=0;"},
      {"allow, every box unchecked",
       [](CMainWindow& d) {
         Click(d, IDC_USERS_ACCESS);
         for (int n = 1; n <= 9; ++n) Click(d, Box(n));
       },
       "Shared=0;Number=9;HideConfig=0;HideConfig=1;DisplayFileNamingOnly=0;"},
      {"deny",
       [](CMainWindow& d) {
         Click(d, IDC_USERS_ACCESS);
         Click(d, Box(4));
         Click(d, IDC_DENY_MODIFY);
       },
       "Shared=0;Number=9;HideConfig=1;DisplayFileNamingOnly=0;"},
      {"users' access unchecked again",
       [](CMainWindow& d) {
         Click(d, IDC_USERS_ACCESS);
         Click(d, Box(4));
         Click(d, IDC_USERS_ACCESS);
       },
       "Shared=0;Number=9;DisplayFileNamingOnly=0;"},
      {"each user their own settings", [](CMainWindow& d) { Click(d, IDC_MAINTAIN); },
       "Shared=0;Number=9;DisplayFileNamingOnly=0;"},
      {"shared chosen, then maintaining unchecked",
       [](CMainWindow& d) {
         Click(d, IDC_MAINTAIN);
         Click(d, IDC_SHARED_SETTINGS);
         Click(d, IDC_MAINTAIN);
       },
       "Shared=0;Number=9;DisplayFileNamingOnly=0;"},
      {"fly-by messages shown", [](CMainWindow& d) { Click(d, IDC_FLY_BY); },
       "Shared=0;Number=9;DisplayFileNamingOnly=0;Silent=0;"},
      {"file naming only", [](CMainWindow& d) { Click(d, IDC_FILE_NAMING_ONLY); },
       "Shared=0;Number=9;DisplayFileNamingOnly=1;ID=;"},
      {"five buttons, disabled box 8 unchecked",
       [](CMainWindow& d) {
         Click(d, IDC_USERS_ACCESS);
         Click(d, Box(8));
         ChooseNumber(d, 5);
       },
       "Shared=0;Number=5;HideConfig=0;Restricted Button=8;;DisplayFileNamingOnly=0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened anew for each case, so earlier clicks do not carry over.
    Open(ModelWithButtons(9));
    c.drive(*dialog);
    EXPECT_EQ(Record(*dialog), c.record);
  }
}

// The name the dialog should offer today, from the same local date.
std::wstring Today(bool selfRunning) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return DefaultExportFileName(now.wYear, now.wMonth, now.wDay, selfRunning);
}

// The dialog starts self-running, so the first request offers .exe; after unchecking Self Running,
// the second offers .dat. Both are cancelled through the empty answer.
TEST_F(MainWindowTest, SaveDialogOffersTheDatedNameForThePackageForm) {
  Open(ModelWithButtons(9));
  Show();
  Export(L"");
  Click(*dialog, IDC_SELF_RUNNING);
  Export(L"");
  ASSERT_EQ(saveRequests.size(), 2u);
  EXPECT_EQ(saveRequests[0].initialName, Today(true));
  EXPECT_EQ(saveRequests[0].defaultExtension, L"exe");
  EXPECT_EQ(saveRequests[0].filter, L"Execute files(*.exe)|*.exe||");
  EXPECT_EQ(saveRequests[1].initialName, Today(false));
  EXPECT_EQ(saveRequests[1].defaultExtension, L"dat");
  EXPECT_EQ(saveRequests[1].filter, L"Data files(*.dat)|*.dat||");
  for (const auto& r : saveRequests) {
    // Each request asks for an overwrite prompt and an existing path, and is owned by the dialog.
    EXPECT_EQ(r.flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST),
              DWORD(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));
    EXPECT_EQ(r.owner, dialog->GetSafeHwnd());
  }
  // Cancelling changes nothing and leaves the dialog up.
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(Visible());
}

// Self Running is unchecked, so these paths are judged as .dat. With the default IDNO answer, the
// missing folder gives its question and then "Invalid path.", and nothing is created.
TEST_F(MainWindowTest, RefusedPathsKeepTheDialogOpen) {
  const struct {
    const char* name;
    std::wstring path;
    std::vector<std::wstring> messages;
  } cases[] = {
      {"wrong extension", out / L"settings.txt", {L"Only .dat file can be exported."}},
      {"relative folder", L"folder\\settings.dat", {L"Invalid path."}},
      {"missing folder, No",
       out / L"missing\\settings.dat",
       {L"\"" + out.Path() + L"missing\\ is not exist.  Do you want to create the folder?",
        L"Invalid path."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(ModelWithButtons(9));
    Show();
    Click(*dialog, IDC_SELF_RUNNING);
    shown.clear();
    Export(c.path);
    ASSERT_EQ(shown.size(), c.messages.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].text, c.messages[i]);
      EXPECT_EQ(shown[i].caption, L"Export Settings");
      // Questions carry the question icon, other messages the exclamation icon.
      const bool question = (shown[i].type & MB_YESNO) == MB_YESNO;
      EXPECT_EQ(shown[i].type & MB_ICONMASK, UINT(question ? MB_ICONQUESTION : MB_ICONEXCLAMATION));
    }
    EXPECT_TRUE(Visible());
  }
  EXPECT_FALSE(fs::IsFolder(out / L"missing\\"));
  EXPECT_EQ(GetFileAttributesW((out / L"settings.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindowTest, ANameWithoutExtensionIsCompletedAndExported) {
  Open(ModelWithButtons(9));
  Show();
  Click(*dialog, IDC_SELF_RUNNING);
  // Yes to the folder question, so the missing folder is created and .dat is appended to the name.
  answer = IDYES;
  Export(out / L"new folder\\settings");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            L"\"" + out.Path() + L"new folder\\ is not exist.  Do you want to create the folder?");
  EXPECT_EQ(shown[1].text, L"Export Successful.");
  EXPECT_EQ(shown[1].caption, L"Export Settings");
  EXPECT_EQ(shown[1].type, UINT(MB_OK | MB_ICONINFORMATION));
  // The success box is shown without an owner window.
  EXPECT_EQ(shown[1].owner, nullptr);
  EXPECT_NO_THROW(ReadFileBytes(out / L"new folder\\settings.dat"));
  // The dialog has ended; the progress window went through to its end and is hidden.
  EXPECT_FALSE(Visible());
  CDialog* progress = dialog->GetProgressDialog();
  EXPECT_FALSE(progress->IsWindowVisible());
  // The bar ends at 120, with the last step's text.
  EXPECT_EQ(SendMessageW(progress->GetItem(IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0), 120);
  EXPECT_EQ(progress->GetItemText(IDC_PROGRESS_TEXT), L"Adding config.dat");
}

TEST_F(MainWindowTest, AFailedExportIsReportedAndEndsTheDialog) {
  Open(ModelWithButtons(9));
  Show();
  // Self-running, but the import tool is not beside the tests.
  Export(out / L"settings.exe");
  // The failure shows one exclamation box, ends the dialog and leaves no file behind.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"Could not export the file to the requested location.");
  EXPECT_EQ(shown[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
  EXPECT_FALSE(Visible());
  EXPECT_EQ(GetFileAttributesW((out / L"settings.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindowTest, AnImportLeftHalfWayKeepsTheExportOutAndTheDialogOpen) {
  const std::wstring guid = ModelWithButtons(9);
  // The journal folder lies under ImportJournalHome for the chosen model's key. While it exists,
  // the export stops with an error box before any save dialog.
  const fs::FolderPath journal = ImportJournalHome(g_scannerModel->RowsByGuid().at(guid).modelKey);
  ASSERT_TRUE(fs::CreateFolders(journal));
  Open(guid);
  Show();
  Click(*dialog, IDC_SELF_RUNNING);  // a plain package, which the tests can write
  Export(out / L"settings.dat");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, ImportActivityMessage(ImportActivity::Pending, journal.Text()));
  // The message also contains the journal folder's path.
  EXPECT_NE(shown[0].text.find(journal.Text()), std::wstring::npos);
  EXPECT_EQ(shown[0].caption, L"Export Settings");
  EXPECT_EQ(shown[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  EXPECT_TRUE(saveRequests.empty());  // told before a file is chosen
  EXPECT_TRUE(Visible());
  EXPECT_EQ(GetFileAttributesW((out / L"settings.dat").c_str()), INVALID_FILE_ATTRIBUTES);

  // Once the next import has put the machine back, the same dialog exports.
  ASSERT_TRUE(fs::RemoveEntry(journal.Bare(), false));
  // With the journal removed, the same dialog passes the check on the next export.
  shown.clear();
  Export(out / L"settings.dat");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"Export Successful.");
  EXPECT_NO_THROW(ReadFileBytes(out / L"settings.dat"));
}

}  // namespace
