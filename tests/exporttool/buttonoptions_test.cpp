// The configuration record that the button options turn into.
#include "buttonoptions.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "scriptfile.h"

namespace {

using Settings = std::vector<ConfigurationSetting>;

// One row of the record table: the test builds DefaultButtonOptions(buttonCount) and lets change
// edit it. It then expects BuildButtonConfiguration to give exactly expected, in the same order,
// and AllUsersShare to equal shared.
struct RecordCase {
  const char* name;
  int buttonCount;
  // An empty lambda leaves the defaults, which is how the first row checks the record of the
  // untouched options.
  std::function<void(ButtonOptions&)> change;
  bool shared;
  Settings expected;
};

// Takes button numbers counted from 1, as the dialog labels them, so Uncheck(o, {3, 7}) clears
// buttonAllowed[2] and buttonAllowed[6], which the record then lists as "3;7;".
void Uncheck(ButtonOptions& o, std::initializer_list<int> buttons) {
  for (int n : buttons) o.buttonAllowed[n - 1] = false;
}

// In every row the record starts with Number and carries DisplayFileNamingOnly. HideConfig and
// Restricted Button appear only with usersAccess, Silent only with flyBy, and ID only with
// useMySettings. An empty Restricted Button value means every box stays checked. When every button
// of the model is unchecked, the list is replaced by a second HideConfig entry set to 1.
const RecordCase kRecordCases[] = {
    {"dialog as it starts",
     9,
     [](ButtonOptions&) {},
     false,
     {{L"Buttons", L"Number", L"9"}, {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"twenty buttons, everything chosen",
     20,
     [](ButtonOptions& o) {
       o.selectedNumber = 12;
       o.usersAccess = true;
       Uncheck(o, {3, 7});
       // Shared counts only together with maintain: this is the one row where AllUsersShare is
       // expected true, while the row that sets shared alone expects false.
       o.maintain = o.shared = true;
       // With flyBy set, suppressProgress turns Silent to 1; the row that sets suppressProgress
       // alone writes no Silent key.
       o.flyBy = o.suppressProgress = true;
       o.useMySettings = true;
     },
     true,
     {{L"Buttons", L"Number", L"12"},
      {L"Menu", L"HideConfig", L"0"},
      {L"Button Settings", L"Restricted Button", L"3;7;"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"},
      {L"Flyby Mode", L"Silent", L"1"},
      {L"Button Settings", L"ID", L""}}},
    {"allow with every box checked",
     9,
     [](ButtonOptions& o) { o.usersAccess = true; },
     false,
     {{L"Buttons", L"Number", L"9"},
      {L"Menu", L"HideConfig", L"0"},
      {L"Button Settings", L"Restricted Button", L""},
      {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"allow with every box unchecked",
     9,
     [](ButtonOptions& o) {
       o.usersAccess = true;
       Uncheck(o, {1, 2, 3, 4, 5, 6, 7, 8, 9});
     },
     false,
     {{L"Buttons", L"Number", L"9"},
      {L"Menu", L"HideConfig", L"0"},
      {L"Menu", L"HideConfig", L"1"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"every one of twenty unchecked",
     20,
     [](ButtonOptions& o) {
       o.usersAccess = true;
       // Clears every entry of the array, so the twenty-button model reaches the same
       // all-unchecked record as the nine-button row above.
       for (auto& allowed : o.buttonAllowed) allowed = false;
     },
     false,
     {{L"Buttons", L"Number", L"20"},
      {L"Menu", L"HideConfig", L"0"},
      {L"Menu", L"HideConfig", L"1"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"nine of twenty unchecked is not every button",
     20,
     [](ButtonOptions& o) {
       o.usersAccess = true;
       // Buttons 10 to 20 stay allowed, so this is not the all-unchecked case: the record lists
       // the nine numbers instead of writing HideConfig=1.
       Uncheck(o, {1, 2, 3, 4, 5, 6, 7, 8, 9});
     },
     false,
     {{L"Buttons", L"Number", L"20"},
      {L"Menu", L"HideConfig", L"0"},
      {L"Button Settings", L"Restricted Button", L"1;2;3;4;5;6;7;8;9;"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"deny whatever the boxes show",
     9,
     [](ButtonOptions& o) {
       o.usersAccess = true;
       // Deny wins over the boxes: the unchecked button 2 is not listed, and only HideConfig=1
       // follows Number.
       o.allowModify = false;
       o.denyModify = true;
       Uncheck(o, {2});
     },
     false,
     {{L"Buttons", L"Number", L"9"},
      {L"Menu", L"HideConfig", L"1"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"no users' access writes no access keys",
     9,
     [](ButtonOptions& o) {
       o.allowModify = true;
       Uncheck(o, {1, 5});
     },
     false,
     {{L"Buttons", L"Number", L"9"}, {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"each user their own settings",
     9,
     [](ButtonOptions& o) { o.maintain = true; },
     false,
     {{L"Buttons", L"Number", L"9"}, {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"shared radio without maintaining",
     9,
     [](ButtonOptions& o) { o.shared = true; },
     false,
     {{L"Buttons", L"Number", L"9"}, {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"fly-by messages shown",
     9,
     [](ButtonOptions& o) { o.flyBy = true; },
     false,
     {{L"Buttons", L"Number", L"9"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"},
      {L"Flyby Mode", L"Silent", L"0"}}},
    {"suppress without the fly-by box",
     9,
     [](ButtonOptions& o) { o.suppressProgress = true; },
     false,
     {{L"Buttons", L"Number", L"9"}, {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
    {"file naming only",
     9,
     [](ButtonOptions& o) {
       o.fileNamingOnly = true;
       o.useMySettings = true;
     },
     false,
     {{L"Buttons", L"Number", L"9"},
      {L"Menu", L"DisplayFileNamingOnly", L"1"},
      {L"Button Settings", L"ID", L""}}},
    {"disabled box beyond the chosen number still counts",
     9,
     [](ButtonOptions& o) {
       // Number becomes 5, but button 8, beyond it, is still listed as restricted: the list covers
       // every unchecked button, not only those up to the chosen number.
       o.selectedNumber = 5;
       o.usersAccess = true;
       Uncheck(o, {8});
     },
     false,
     {{L"Buttons", L"Number", L"5"},
      {L"Menu", L"HideConfig", L"0"},
      {L"Button Settings", L"Restricted Button", L"8;"},
      {L"Menu", L"DisplayFileNamingOnly", L"0"}}},
};

// Renders each entry as "[section] key = value", so a failed comparison prints both records line
// by line; the narrowing copy is exact because every string in these tables is ASCII.
std::string Describe(const Settings& settings) {
  std::string out;
  for (const auto& s : settings) {
    std::wstring line = L"[" + s.section + L"] " + s.key + L" = " + s.value + L"\n";
    out += std::string(line.begin(), line.end());
  }
  return out;
}

TEST(ButtonConfiguration, RecordFollowsTheOptions) {
  for (const auto& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    ButtonOptions options = DefaultButtonOptions(c.buttonCount);
    c.change(options);
    // Comparing the rendered text also catches a wrong order or a missing duplicate, such as the
    // two HideConfig entries.
    EXPECT_EQ(Describe(BuildButtonConfiguration(options)), Describe(c.expected));
    EXPECT_EQ(AllUsersShare(options), c.shared);
  }
}

TEST(ButtonConfiguration, DefaultsMatchTheStartingDialog) {
  ButtonOptions nine = DefaultButtonOptions(9);
  EXPECT_EQ(nine.selectedNumber, 9);
  EXPECT_TRUE(nine.allowModify);
  EXPECT_FALSE(nine.denyModify);
  EXPECT_TRUE(nine.selfRunning);
  // Nine buttons allow entries 1 to 9 and clear the rest up to kMaxButtons; the streamed n names
  // the failing button.
  for (int n = 1; n <= kMaxButtons; ++n) EXPECT_EQ(nine.buttonAllowed[n - 1], n <= 9) << n;
  ButtonOptions twenty = DefaultButtonOptions(20);
  EXPECT_EQ(twenty.selectedNumber, 20);
  for (bool allowed : twenty.buttonAllowed) EXPECT_TRUE(allowed);
}

TEST(ButtonConfiguration, ButtonCountComesFromTheModelName) {
  const struct {
    const wchar_t* name;
    int count;
  } cases[] = {{L"t40", 20}, {L"t50", 20}, {L"fi-t40x", 20}, {L"xt50", 20},
               {L"T40", 9},  {L"t4", 9},   {L"s1500", 9},    {L"", 9}};
  // The cases show that a lower-case "t40" or "t50" anywhere in the name gives 20, while "T40",
  // "t4", other names and the empty name fall back to 9.
  for (const auto& c : cases) EXPECT_EQ(ButtonCountForModel(c.name), c.count) << std::wstring(c.name).size();
}

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  // The folder GetTempPathW gives ends with a backslash, so the file name is appended directly.
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

TEST(ButtonConfiguration, AppliedValuesAreOnDisk) {
  std::wstring path = TempPath(L"record_test.dat");
  // Removes any file left by an earlier run, so the reread sees only this write.
  DeleteFileW(path.c_str());
  ButtonOptions options = DefaultButtonOptions(20);
  options.usersAccess = true;
  // Index 3 is button 4, hence the value "4;" read back below.
  options.buttonAllowed[3] = false;
  options.flyBy = true;
  {
    CDPXScriptFile file;
    file.LoadFile(path.c_str());
    ASSERT_TRUE(ApplyConfiguration(file, BuildButtonConfiguration(options)));
  }
  CDPXScriptFile reread;
  ASSERT_TRUE(reread.LoadFile(path.c_str()));
  std::wstring value;
  EXPECT_TRUE(reread.GetValue(L"Number", value, false, L"Buttons"));
  EXPECT_EQ(value, L"20");
  EXPECT_TRUE(reread.GetValue(L"Restricted Button", value, false, L"Button Settings"));
  EXPECT_EQ(value, L"4;");
  EXPECT_TRUE(reread.GetValue(L"Silent", value, false, L"Flyby Mode"));
  EXPECT_EQ(value, L"0");
  DeleteFileW(path.c_str());
}

TEST(ButtonConfiguration, AValueThatCannotBeSavedFailsTheWrite) {
  CDPXScriptFile file;
  // The folder in this path does not exist, so the load result is ignored and the test expects
  // ApplyConfiguration to report the failed save.
  file.LoadFile(TempPath(L"no such folder\\record.dat").c_str());
  EXPECT_FALSE(ApplyConfiguration(file, BuildButtonConfiguration(DefaultButtonOptions(9))));
}

}  // namespace
