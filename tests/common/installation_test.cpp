// Installation discovery: well-known folders, the settings folder in use, the installed
// settings version and the configuration program's version, on the test's own prefix.
#include "installation.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <tlhelp32.h>  // needs windows.h first
// clang-format on

#include "handle.h"
#include "installfixture.h"
#include "standin.h"
#include "testfiles.h"
#include "text.h"

using namespace testsupport;

namespace {

// Looks a model up by key in the shared model table; a missing key fails the test with the key in
// the message, but GetByKey is still called, so the test goes on with whatever row comes back.
ScannerModelRow Row(const wchar_t* key) {
  EXPECT_TRUE(g_scannerModel->HasKey(key)) << Utf8(key);
  return g_scannerModel->GetByKey(key);
}

// Expected folders are upper-cased before comparing, because the settings folders checked below
// come back that way, e.g. "C:\\Local\\" is expected as "C:\\LOCAL\\".
std::wstring Upper(const std::wstring& s) { return text::ToUpperCrt(s); }

// Walks a snapshot of every process on the machine, not only those this test started, and ignores
// case when matching the image name; any stray "RUZOZI.exe" would make the checks below fail.
bool StandInRuns() {
  CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {};
  // Process32FirstW needs dwSize set to the structure's size before the first call, or it fails
  // and the loop never runs.
  entry.dwSize = sizeof entry;
  // Process32FirstW fills the first entry; the loop ends when Process32NextW reports no further
  // entry.
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry))
    if (text::EqualNoCase(entry.szExeFile, L"RUZOZI.exe")) return true;
  return false;
}

// An installation whose program folder lies in a fresh temporary folder.
InstallationSpec Minimal(const ScannerModelRow& row, const CTempFolder& temp, const wchar_t* version,
                         SharedSetting shared) {
  // Fills only what the tests vary; the single command has key "1", folder "B1" and version 4,
  // which is why the installed version expected by default below is 4.
  InstallationSpec spec;
  spec.row = row;
  spec.programFolder = temp / L"Program";
  spec.applicationVersion = version;
  spec.shared = shared;
  spec.commands = {{L"1", L"B1", 4, L"C:\\Scans\\"}};
  return spec;
}

}  // namespace

TEST(Installation, WellKnownFoldersExistAndEndWithBackslash) {
  wchar_t windows[MAX_PATH] = {};
  // GetWindowsDirectoryW gives the folder without a trailing backslash, so one is appended before
  // the comparison.
  GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_TRUE(text::EqualNoCase(GetWindowsFolder(), std::wstring(windows) + L"\\"))
      << Utf8(GetWindowsFolder());
  // These two folders are pinned to their usual places on drive C, so the test assumes a default
  // Windows layout.
  EXPECT_TRUE(text::EqualNoCase(GetCommonDocumentsFolder(), L"C:\\users\\Public\\Documents\\"));
  EXPECT_TRUE(text::EqualNoCase(GetCommonAppDataFolder(), L"C:\\ProgramData\\"));
  for (const std::wstring& folder : {GetWindowsFolder(), GetCommonDocumentsFolder(), GetCommonAppDataFolder(),
                                     GetPersonalFolder(), GetLocalAppDataFolder()}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\') << Utf8(folder);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << Utf8(folder);
  }
  // The two must differ, or the 1.5 and 1.6 cases below could not tell the personal and local
  // settings folders apart.
  EXPECT_NE(Upper(GetPersonalFolder()), Upper(GetLocalAppDataFolder()));
}

TEST(Installation, SharedFoldersJoinApplicationAndModel) {
  const ScannerModelRow row = Row(L"q10");
  // The shared folder is the common documents folder, then the application's folder, then the
  // model key; Config.dat lies inside it.
  EXPECT_EQ(GetSharedSettingsFolder(row), GetCommonDocumentsFolder() + L"Quillo\\q10\\");
  EXPECT_EQ(GetSharedConfigPath(row), GetCommonDocumentsFolder() + L"Quillo\\q10\\Config.dat");
}

TEST(Installation, ItemIdsAreShellFolderIdentifiers) {
  // The numbers are the shell's own identifiers for these folders.
  EXPECT_EQ(GetItemID_APPDATA(), 26);
  EXPECT_EQ(GetItemID_DESKTOPDIRECTORY(), 16);
  EXPECT_EQ(GetItemID_LOCAL_APPDATA(), 28);
  EXPECT_EQ(GetItemID_PERSONAL(), 5);
  EXPECT_EQ(GetItemID_PROFILE(), 40);
}

TEST(Installation, ProductVersionTextGivesMajorAndMinor) {
  struct Case {
    const wchar_t* text;
    int major, minor;
  } cases[] = {
      {L"1.5.0.0", 1, 5}, {L" 2.0 ", 2, 0}, {L"10.12.3", 10, 12}, {L"1", 1, 0},     {L"", 0, 0},
      {L"1.6beta", 1, 6}, {L"v1.6", 0, 6},  {L"1..5", 1, 0},      {L"1.-3", 1, -3}, {L"1. 7", 1, 7},
  };
  for (const Case& c : cases) {
    // Starting both at 99 shows the parser writes both outputs in every case. Leading whitespace
    // is skipped (" 2.0 " gives 2, 0), a missing minor is 0, text after the digits is ignored
    // ("1.6beta" gives 1, 6), a letter before the major gives major 0 while the minor is still
    // read, and a sign is kept ("1.-3" gives minor -3).
    int major = 99, minor = 99;
    ParseApplicationVersion(c.text, major, minor);
    EXPECT_EQ(major, c.major) << Utf8(c.text);
    EXPECT_EQ(minor, c.minor) << Utf8(c.text);
  }
}

TEST(Installation, SettingsFolderDecision) {
  ScannerModelRow row;
  row.applicationName = L"Onepress";
  row.modelName = L"s120";
  SettingsFolderInputs base;
  base.commonDocumentsFolder = L"C:\\Common\\";
  base.personalFolder = L"C:\\Personal\\";
  base.localAppDataFolder = L"C:\\Local\\";
  // Copies the three base folders and sets only the four inputs that differ between cases.
  auto with = [&](const wchar_t* shared, bool hasVersion, int major, int minor) {
    SettingsFolderInputs inputs = base;
    inputs.shared = shared;
    inputs.hasVersion = hasVersion;
    inputs.major = major;
    inputs.minor = minor;
    return inputs;
  };
  // Each result joins the base folder, the application name, the model name and SETTINGS, all
  // upper-cased: "C:\\Common\\" with "Onepress" and "s120" gives this string.
  const std::wstring common = L"C:\\COMMON\\ONEPRESS\\S120\\SETTINGS\\";
  const std::wstring personal = L"C:\\PERSONAL\\ONEPRESS\\S120\\SETTINGS\\";
  const std::wstring local = L"C:\\LOCAL\\ONEPRESS\\S120\\SETTINGS\\";
  struct Case {
    SettingsFolderInputs inputs;
    std::wstring expected;
    const char* what;
  } cases[] = {
      {with(L"1", true, 1, 5), common, "shared"},
      {with(L"1", false, 0, 0), common, "shared without a version"},
      {with(L"0", true, 1, 5), personal, "1.5 not shared"},
      {with(L"", true, 1, 0), personal, "1.0, no Shared key"},
      {with(L"0", true, 1, 6), local, "1.6"},
      {with(L"0", true, 2, 0), local, "2.0"},
      {with(L"0", true, 2, 5), local, "2.5"},
      {with(L"0", true, 0, 5), local, "0.5"},
      {with(L"0", true, 1, -1), local, "negative minor"},
      {with(L"0", false, 1, 5), local, "no RUZOZI.exe"},
      {with(L"yes", true, 1, 5), personal, "Shared other than 1"},
  };
  // Only Shared exactly "1" gives the common folder, with or without a version. A version from 1.0
  // to 1.5 gives the personal folder. Anything else gives the local folder: 1.6 and up, 0.5, a
  // negative minor or no version at all.
  for (const Case& c : cases) EXPECT_EQ(DecideSettingsFolder(row, c.inputs), c.expected) << c.what;

  // "TPX.ini" overrides, never for a shared installation.
  SettingsFolderInputs ini = with(L"0", true, 1, 6);
  ini.onepressDir = L"D:\\Apps\\Onepress";
  ini.settingsDir = L"%OnepressDir%Settings\\";
  // "%OnepressDir%" is replaced by onepressDir, and the missing backslash between the two parts is
  // supplied.
  EXPECT_EQ(DecideSettingsFolder(row, ini), L"D:\\Apps\\Onepress\\SETTINGS\\");
  ini.shared = L"1";
  // The same overrides with Shared "1" give the common folder again.
  EXPECT_EQ(DecideSettingsFolder(row, ini), common);

  SettingsFolderInputs noBackslash = with(L"0", true, 1, 6);
  noBackslash.settingsDir = L"D:\\Data\\Buttons";
  // A settings folder without a trailing backslash gets one added and is upper-cased.
  EXPECT_EQ(DecideSettingsFolder(row, noBackslash), L"D:\\DATA\\BUTTONS\\");

  // OnepressDir alone moves nothing: the default settings folder was formed from the base.
  SettingsFolderInputs onlyApplication = with(L"0", true, 1, 6);
  onlyApplication.onepressDir = L"D:\\Apps\\Onepress\\";
  EXPECT_EQ(DecideSettingsFolder(row, onlyApplication), local);

  // A folder the shell could not give leaves a relative path.
  SettingsFolderInputs noFolders = with(L"0", false, 0, 0);
  // Without a version the local folder would be used; with it cleared, only application, model and
  // SETTINGS remain.
  noFolders.localAppDataFolder.clear();
  EXPECT_EQ(DecideSettingsFolder(row, noFolders), L"ONEPRESS\\S120\\SETTINGS\\");
}

TEST(Installation, ApplicationVersionComesFromTheStandInBesideTheProgram) {
  CTempFolder temp;
  // On failure the outputs are left as they were, so both start at -7 to show it.
  int major = -7, minor = -7;
  EXPECT_FALSE(GetApplicationVersion(temp.Path(), major, minor));
  EXPECT_EQ(major, -7);

  InstallStandIn(temp.Path(), L"2.10.3.4");
  ASSERT_TRUE(GetApplicationVersion(temp.Path(), major, minor));
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 10);

  InstallStandIn(temp.Path(), L"1.5.0.0");
  const std::wstring withoutBackslash = temp.Path().substr(0, temp.Path().size() - 1);
  // A folder given without its trailing backslash is accepted too.
  ASSERT_TRUE(GetApplicationVersion(withoutBackslash, major, minor));
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 5);
  // No program folder: nothing is looked up relative to the current folder.
  SetCurrentDirectoryW(temp.Path().c_str());
  EXPECT_FALSE(GetApplicationVersion(L"", major, minor));
  // The current folder is moved away again so the temporary folder is not left current when it is
  // removed.
  SetCurrentDirectoryW(L"C:\\");

  // Only the US English, Unicode string table counts.
  InstallStandIn(temp.Path(), L"1.4.0.0", L"040704b0");
  // Both outputs are reset so that a lookup that touches nothing is visible.
  major = minor = -7;
  EXPECT_FALSE(GetApplicationVersion(temp.Path(), major, minor));
  EXPECT_EQ(major, -7);
  EXPECT_EQ(minor, -7);

  // The test program's own folder holds no stand-in.
  EXPECT_FALSE(GetApplicationVersion(major, minor));
}

TEST(Installation, SettingsFolderOnThePrefixFollowsVersionAndSharing) {
  // Each case lays out a real installation in a fresh temporary folder. GetSettingsFolder and the
  // fixture must agree on a folder that follows the same version and sharing rules as
  // DecideSettingsFolder.
  const ScannerModelRow row = Row(L"t40");
  const std::wstring tail = L"ONEPRESS\\T40\\SETTINGS\\";
  struct Case {
    const wchar_t* version;
    SharedSetting shared;
    std::wstring expected;
    const char* what;
  } cases[] = {
      {L"1.5.0.0", SharedSetting::No, Upper(GetPersonalFolder()) + tail, "1.5"},
      {L"1.6.0.0", SharedSetting::No, Upper(GetLocalAppDataFolder()) + tail, "1.6"},
      {L"2.0.1.0", SharedSetting::NoConfigFile, Upper(GetLocalAppDataFolder()) + tail,
       "2.0 without Config.dat"},
      {L"", SharedSetting::KeyAbsent, Upper(GetLocalAppDataFolder()) + tail, "no RUZOZI.exe"},
      {L"1.5.0.0", SharedSetting::Yes, Upper(GetCommonDocumentsFolder()) + tail, "shared"},
  };
  for (const Case& c : cases) {
    CTempFolder temp;
    const Installation installation = LayOutInstallation(Minimal(row, temp, c.version, c.shared));
    EXPECT_EQ(GetSettingsFolder(row, installation.programFolder), c.expected) << c.what;
    EXPECT_EQ(installation.settingsFolder, c.expected) << c.what;
    // The one command from Minimal gives version 4 whichever folder is chosen.
    EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 4) << c.what;
  }
}

TEST(Installation, TpxIniMovesTheSettingsUnlessShared) {
  const ScannerModelRow row = Row(L"a420");
  CTempFolder temp;
  InstallationSpec spec = Minimal(row, temp, L"1.6.0.0", SharedSetting::No);
  // The fixture then writes TPX.ini beside the program with the two directory values, which feed
  // the same override rule tested in DecideSettingsFolder.
  spec.writeTpxIni = true;
  spec.onepressDir = temp / L"Apps\\Onepress";
  spec.settingsDir = L"%OnepressDir%Settings\\";
  // Each layout below uses a new command version (9, 11, 12), so a match shows that commands.info
  // was read from the folder just chosen and not from an earlier one.
  spec.commands = {{L"1", L"B1", 9, L""}};
  Installation installation = LayOutInstallation(spec);
  const std::wstring expected = temp / L"Apps\\Onepress\\SETTINGS\\";
  EXPECT_EQ(GetSettingsFolder(row, installation.programFolder), expected);
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 9);

  // Without a trailing backslash the folder still holds "commands.info".
  spec.onepressDir.reset();
  spec.settingsDir = temp / L"Data\\Buttons";
  spec.commands = {{L"1", L"B1", 11, L""}};
  installation = LayOutInstallation(spec);
  EXPECT_EQ(GetSettingsFolder(row, installation.programFolder), Upper(temp / L"Data\\Buttons\\"));
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 11);

  // A shared installation does not read "TPX.ini" at all.
  spec.shared = SharedSetting::Yes;
  // Even with TPX.ini still present, the common documents folder wins.
  spec.commands = {{L"1", L"B1", 12, L""}};
  installation = LayOutInstallation(spec);
  EXPECT_EQ(GetSettingsFolder(row, installation.programFolder),
            Upper(GetCommonDocumentsFolder()) + L"ONEPRESS\\A420\\SETTINGS\\");
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 12);
}

TEST(Installation, InstalledVersionReadsTheFirstNamedCommandFolder) {
  const ScannerModelRow row = Row(L"k310");
  CTempFolder temp;
  InstallationSpec spec = Minimal(row, temp, L"1.6.0.0", SharedSetting::No);
  // Only key "3" in "BCD": its folder decides, not the other folders present.
  spec.commands = {{L"3", L"Third", 5, L""}};
  // Decoy command.info files lie in a folder named First and in the settings folder itself;
  // neither is read while key 3 names Third.
  spec.settingsFiles = {{L"First\\command.info", ScriptFileBytes({{L"General", L"Version", L"1"}})},
                        {L"command.info", ScriptFileBytes({{L"General", L"Version", L"2"}})}};
  Installation installation = LayOutInstallation(spec);
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 5);

  // Keys are tried from "1" upwards, whatever their order in the file.
  WriteFileBytes(installation.settingsFolder + L"commands.info",
                 ScriptFileBytes({{L"BCD", L"12", L"Third"}, {L"BCD", L"2", L"First"}}));
  // Key "2" comes before "12" although it is written later, so First's command.info, version 1,
  // decides.
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 1);

  // No key: the command folder is empty and "command.info" is looked for in the settings folder itself.
  WriteFileBytes(installation.settingsFolder + L"commands.info",
                 ScriptFileBytes({{L"BCD", L"21", L"First"}}));
  // As with no key at all, the settings folder's own command.info, version 2, is read.
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 2);

  struct Case {
    std::string commandInfo;
    int expected;
  } cases[] = {
      {ScriptFileBytes({{L"General", L"Version", L"12abc"}}), 12},
      {ScriptFileBytes({{L"General", L"Version", L"-3"}}), -3},
      {ScriptFileBytes({{L"General", L"Version", L"x1"}}), 0},
      {ScriptFileBytes({{L"General", L"Name", L"no version"}}), 0},
      {ScriptFileBytes({{L"Other", L"Version", L"8"}}), 0},
  };
  WriteFileBytes(installation.settingsFolder + L"commands.info", ScriptFileBytes({{L"BCD", L"3", L"Third"}}));
  // Version is read from the [General] section as a leading integer: trailing text is ignored, a
  // sign is kept, and a leading letter, a missing key or another section gives 0. So 0 means a
  // file without a number, unlike -1 for no file.
  for (const Case& c : cases) {
    WriteFileBytes(installation.settingsFolder + L"Third\\command.info", c.commandInfo);
    EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), c.expected) << c.commandInfo;
  }

  // Neither file: -1.
  RemoveTree(installation.settingsFolder);
  EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), -1);
}

TEST(Installation, TheProgramsOwnFolderDecidesWithoutArguments) {
  // The test program's folder has neither "RUZOZI.exe" nor "TPX.ini": local application data.
  const ScannerModelRow row = Row(L"e15");
  InstallationSpec spec;
  spec.row = row;
  spec.shared = SharedSetting::No;
  spec.commands = {{L"1", L"B1", 6, L""}};
  // The spec names no program folder, so the overloads without one must find the same folder and
  // version as the fixture laid out.
  const Installation installation = LayOutInstallation(spec);
  EXPECT_EQ(installation.settingsFolder, Upper(GetLocalAppDataFolder()) + L"ONEPRESS\\E15\\SETTINGS\\");
  EXPECT_EQ(GetSettingsFolder(row), installation.settingsFolder);
  EXPECT_EQ(GetInstalledVersion(row), 6);
}

TEST(Installation, FixtureLaysOutBothProfileLayouts) {
  for (const wchar_t* key : {L"a410", L"s220"}) {
    const ScannerModelRow row = Row(key);
    CTempFolder temp;
    const Installation installation = LayOutInstallation(TypicalInstallation(row, temp / L"Program"));
    // olderProfileLayout picks one of two layouts. Older ones keep SCAN01.XML beside each profile
    // and the order file in the profile folder; newer ones put the order file in a UI subfolder.
    const bool older = row.olderProfileLayout != 0;
    // Profiles live under the common application data folder, in the model's driver folder.
    EXPECT_EQ(installation.profileFolder, GetCommonAppDataFolder() + row.driverFolder + L"\\profiles\\");
    EXPECT_EQ(FromUtf8(ReadFileBytes(installation.orderFilePath)),
              L"<profileorder>\n\t<id>scan01</id>\n\t<id>scan02</id>\n\t<id>scan03</id>\n</profileorder>");
    const TreeListing profiles = ListTree(installation.profileFolder);
    // ListTree keys are upper-cased paths relative to the listed folder.
    EXPECT_EQ(profiles.count(L"SCAN01.PROFILE"), 1u) << Describe(profiles);
    EXPECT_EQ(profiles.count(L"SCAN01.XML"), older ? 1u : 0u) << Describe(profiles);
    EXPECT_EQ(profiles.count(older ? L"PROFILEORDER.XML" : L"UI\\PROFILEORDER.XML"), 1u)
        << Describe(profiles);

    const std::string tpxDat = ReadFileBytes(installation.programFolder + L"TPX.dat");
    ScannerModelRow found;
    // The model is found again from its GUID, and TPX.dat names that same GUID as its Type.
    ASSERT_TRUE(g_scannerModel->FindByGuid(GuidOfModel(key), found));
    EXPECT_EQ(found.modelKey, key);
    EXPECT_NE(tpxDat.find("Type = " + Utf8(GuidOfModel(key))), std::string::npos);
    // TypicalInstallation's commands give version 3.
    EXPECT_EQ(GetInstalledVersion(row, installation.programFolder), 3);
    EXPECT_NE(ReadFileBytes(installation.sharedConfigPath).find("Shared = 0\r\n"), std::string::npos);
    // Twice the same spec gives the same files.
    const TreeListing settings = ListTree(installation.settingsFolder);
    // Laying out the same spec a second time must leave the settings folder's listing unchanged.
    LayOutInstallation(TypicalInstallation(row, temp / L"Program"));
    EXPECT_EQ(Difference(settings, ListTree(installation.settingsFolder)), "");
  }
}

TEST(Installation, StandInRunsAsRuzoziUntilStopped) {
  CTempFolder temp;
  const std::wstring path = InstallStandIn(temp.Path(), L"1.6.0.0");
  // The check covers the whole machine, so no other "RUZOZI.exe" may be running when the test
  // starts.
  EXPECT_FALSE(StandInRuns());
  {
    CRunningStandIn running(path);
    EXPECT_TRUE(StandInRuns());
    // Stop ends the process before the scope does; the destructor that follows must then change
    // nothing.
    running.Stop();
    EXPECT_FALSE(StandInRuns());
  }
  EXPECT_FALSE(StandInRuns());
}

TEST(Installation, TempFolderAndTreeListingSeeChanges) {
  std::wstring kept;
  {
    CTempFolder temp;
    kept = temp.Path();
    WriteFileBytes(temp / L"a\\b.txt", "one");
    WriteFileBytes(temp / L"c.txt", "two");
    const TreeListing before = ListTree(temp.Path());
    // Folders are listed too: "a", "a\\b.txt" and "c.txt" make three.
    EXPECT_EQ(before.size(), 3u) << Describe(before);
    EXPECT_EQ(ReadFileBytes(temp / L"a\\b.txt"), "one");
    WriteFileBytes(temp / L"a\\b.txt", "One");
    SetFileAttributesW((temp / L"c.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string difference = Difference(before, ListTree(temp.Path()));
    // A change of content with the same length and a change of attributes alone both show up as
    // "~" lines naming the upper-cased path.
    EXPECT_NE(difference.find("~ A\\B.TXT"), std::string::npos) << difference;
    EXPECT_NE(difference.find("~ C.TXT"), std::string::npos) << difference;
  }
  // The destructor removes the folder with everything in it, including the file just made
  // read-only.
  EXPECT_EQ(GetFileAttributesW(kept.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Installation, SettingsThatAreThereButCannotBeReadAreToldFromNone) {
  const ScannerModelRow row = Row(L"k310");
  CTempFolder temp;
  InstallationSpec spec = Minimal(row, temp, L"1.6.0.0", SharedSetting::Yes);
  const Installation installation = LayOutInstallation(spec);
  InstalledVersion found = FindInstalledVersion(row, installation.programFolder);
  EXPECT_TRUE(found.Readable());
  // Version 4 comes from Minimal's single command; Readable tells a version that was read apart
  // from one that could not be.
  EXPECT_EQ(4, found.version);

  // Held by another program, each file the version is read from leaves it unknown, not none; the
  // shared configuration also decides where the others are.
  for (const std::wstring& path :
       {installation.sharedConfigPath, installation.settingsFolder + L"commands.info",
        installation.settingsFolder + L"B1\\command.info"}) {
    // A share mode of 0 denies every other open, so reading this file fails with
    // ERROR_SHARING_VIOLATION while the handle lives.
    CScopedHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid()) << Utf8(path);
    found = FindInstalledVersion(row, installation.programFolder);
    EXPECT_FALSE(found.Readable()) << Utf8(path);
    // unreadable names the exact file that could not be opened, and error holds the Windows error.
    EXPECT_EQ(path, found.unreadable);
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), found.error) << Utf8(path);
  }

  // Nothing there at all: none, and nothing unreadable.
  RemoveTree(installation.sharedSettingsFolder);
  // Files that are missing give -1 and still count as readable, unlike files that exist but cannot
  // be opened.
  found = FindInstalledVersion(row, installation.programFolder);
  EXPECT_TRUE(found.Readable()) << Utf8(found.unreadable);
  EXPECT_EQ(-1, found.version);
}
