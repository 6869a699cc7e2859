// The extraction engine on a real machine (the test's Wine prefix), with packages made
// by the package writer: configuration merge, settings folder, profiles, and failures
// that leave the machine exactly as it was.
#include "extractsetting.h"

#include "filesystem.h"

#include <gtest/gtest.h>

#include <cwctype>

#include "handle.h"
#include "installation.h"
#include "installfixture.h"
#include "machinefolder.h"
#include "package.h"
#include "modulefolders.h"
#include "scriptfile.h"
#include "testfiles.h"

using testsupport::ScriptFileBytes;
using testsupport::Utf8;
using testsupport::WriteFileBytes;

namespace {

struct Entry {
  std::wstring folder;
  std::wstring name;
  std::string bytes;
};

class CRecordingEngine : public CExtractSetting {
 public:
  std::vector<std::wstring> calls;
  const ScannerModelRow& Model() const { return model; }

 protected:
  void OnExtractBegin() override { calls.push_back(L"begin"); }
  void OnExtractEnd() override { calls.push_back(L"end"); }
  void OnExtractFile(const std::wstring& fileName) override { calls.push_back(L"file " + fileName); }
};

ScannerModelRow Model(const wchar_t* key) { return g_scannerModel->GetByKey(key); }

std::string Config(const std::vector<testsupport::ConfigValue>& values) { return ScriptFileBytes(values); }

// Each test starts on a machine without the model's settings or profiles.
class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* key : {L"s220", L"t50"}) {
      testsupport::RemoveTree(GetSharedSettingsFolder(Model(key)));
      testsupport::RemoveTree(GetCommonAppDataFolder() + L"Onepress\\" + Model(key).modelName + L"\\");
    }
    testsupport::RemoveTree(GetCommonAppDataFolder() + L"vsc_norvik\\");
    testsupport::RemoveTree(GetCommonAppDataFolder() + L"other\\");
  }

  std::wstring Package(const wchar_t* key, const std::vector<Entry>& entries) {
    std::wstring path = temp_ / (L"package" + std::to_wstring(++packages_) + L".dat");
    CPackageWriter writer;
    EXPECT_TRUE(writer.Create(path, false));
    for (size_t i = 0; i < entries.size(); ++i) {
      std::wstring source = temp_ / (L"source" + std::to_wstring(i));
      WriteFileBytes(source, entries[i].bytes);
      EXPECT_TRUE(writer.AddFile(source, entries[i].name, entries[i].folder));
      DeleteFileW(source.c_str());
    }
    EXPECT_TRUE(writer.WriteTrailer(key, 3));
    writer.Reset();
    return path;
  }

  // Everything an import may touch: both shared data folders and the temporary folder.
  testsupport::TreeListing Machine() const {
    testsupport::TreeListing all;
    std::wstring temp;
    GetTempFolder(temp);
    for (const std::wstring& root : {GetCommonDocumentsFolder(), GetCommonAppDataFolder(), temp})
      for (const auto& [path, entry] : testsupport::ListTree(root)) all[root + path] = entry;
    return all;
  }

  testsupport::CTempFolder temp_;
  int packages_ = 0;
};

std::wstring IdOf(const std::string& config) {
  size_t at = config.find("\r\nID = ");
  if (at == std::string::npos) return L"<none>";
  size_t end = config.find("\r\n", at + 2);
  return testsupport::FromUtf8(config.substr(at + 7, end - at - 7));
}

bool IsUuidText(const std::wstring& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != L'-' : !(std::iswdigit(id[i]) || (id[i] >= L'a' && id[i] <= L'f'))) return false;
  }
  return true;
}

}  // namespace

TEST_F(ExtractTest, OneEntryPackageMergesTheConfigurationWithANewId) {
  ScannerModelRow row = Model(L"s220");
  WriteFileBytes(GetSharedConfigPath(row), Config({{L"Button Settings", L"Shared", L"0"},
                                                   {L"Button Settings", L"Keep", L"me"},
                                                   {L"Flyby Mode", L"On", L"1"}}));
  WriteFileBytes(GetSharedSettingsFolder(row) + L"specified settings\\old.txt", "old");
  std::wstring package = Package(L"s220", {{L"", L"config.dat",
                                            Config({{L"Button Settings", L"Shared", L"0"},
                                                    {L"Button Settings", L"ID", L"package-id"},
                                                    {L"Buttons", L"Number", L"20"}})}});
  std::wstring tempFolder;
  GetTempFolder(tempFolder);
  auto tempBefore = testsupport::ListTree(tempFolder);

  CRecordingEngine engine;
  ASSERT_TRUE(engine.Extract(package.c_str()));
  EXPECT_EQ((std::vector<std::wstring>{L"begin", L"file Config.dat", L"end"}), engine.calls);
  EXPECT_EQ(L"s220", engine.Model().modelName);

  std::string merged = testsupport::ReadFileBytes(GetSharedConfigPath(row));
  std::wstring id = IdOf(merged);
  EXPECT_TRUE(IsUuidText(id)) << Utf8(id);
  EXPECT_EQ("\xEF\xBB\xBF[Button Settings]\r\nShared = 0\r\nKeep = me\r\nID = " + Utf8(id) +
                "\r\n[Flyby Mode]\r\nOn = 1\r\n[Buttons]\r\nNumber = 20\r\n",
            merged);
  // One entry: the settings folder is neither formed nor emptied.
  EXPECT_EQ("old", BytesOf(GetSharedSettingsFolder(row) + L"specified settings\\old.txt"));
  // Nothing is left in the temporary folder.
  EXPECT_EQ("", testsupport::Difference(tempBefore, testsupport::ListTree(tempFolder)));
}

// Every import that changes anything gives the settings a new identifier; one that finds the PC
// holding the package's result already changes nothing, its identifier neither.
TEST_F(ExtractTest, EveryImportThatChangesAnythingGetsANewIdOrAnEmptyOne) {
  ScannerModelRow row = Model(L"s220");
  std::wstring withId = Package(
      L"s220", {{L"", L"Config.dat", Config({{L"Button Settings", L"ID", L"x"}, {L"Buttons", L"Number", L"5"}})}});
  std::wstring withoutId =
      Package(L"s220", {{L"", L"CONFIG.DAT", Config({{L"Button Settings", L"Shared", L"1"}})}});
  std::wstring ids[3];
  for (auto& id : ids) {
    CRecordingEngine engine;
    ASSERT_TRUE(engine.Extract(withId.c_str()));
    id = IdOf(testsupport::ReadFileBytes(GetSharedConfigPath(row)));
    EXPECT_TRUE(IsUuidText(id)) << Utf8(id);
    EXPECT_EQ(&id == &ids[1], engine.AlreadyCurrent());
    // After the second import the PC's value differs from the package's again.
    if (&id == &ids[1]) {
      CDPXScriptFile installed;
      installed.LoadFile(GetSharedConfigPath(row).c_str());
      ASSERT_TRUE(installed.SetValue(L"Number", L"6", false, L"Buttons"));
    }
  }
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);

  CRecordingEngine engine;
  ASSERT_TRUE(engine.Extract(withoutId.c_str()));
  EXPECT_EQ("\xEF\xBB\xBF[Button Settings]\r\nID = \r\nShared = 1\r\n[Buttons]\r\nNumber = 5\r\n",
            testsupport::ReadFileBytes(GetSharedConfigPath(row)));
}

// A re-push compares the files already there with the package's many at a time: whatever differs
// among them, anywhere, in its bytes or as a plain file, still makes the import run, and the
// import brings it to the package's.
TEST_F(ExtractTest, AnyFileThatDiffersAmongManyMakesTheImportRun) {
  ScannerModelRow row = Model(L"s220");
  std::vector<Entry> entries = {{L"", L"Config.dat", Config({{L"Button Settings", L"Shared", L"0"}})}};
  for (int i = 0; i < 80; ++i)
    entries.push_back({L"Button0" + std::to_wstring(i % 8) + L"\\", L"file" + std::to_wstring(i) + L".info",
                       "contents of file " + std::to_string(i)});
  const std::wstring package = Package(L"s220", entries);
  const std::wstring folder = GetSharedSettingsFolder(row) + L"specified settings\\";
  auto place = [&](int i) { return folder + L"Button0" + std::to_wstring(i % 8) + L"\\file" + std::to_wstring(i) + L".info"; };
  struct Case {
    const char* what;
    int file;
    void (*change)(const std::wstring& path);
  } cases[] = {
      {"nothing", -1, nullptr},
      {"the last file's bytes, same size", 79, [](const std::wstring& p) { WriteFileBytes(p, "contents of file 7X"); }},
      {"a file in the middle made read-only", 40,
       [](const std::wstring& p) { SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY); }},
      {"the first file gone", 0, [](const std::wstring& p) { DeleteFileW(p.c_str()); }},
      {"a file grown", 63, [](const std::wstring& p) { WriteFileBytes(p, "contents of file 63 and more"); }},
  };
  for (const Case& c : cases) {
    SetUp();
    CRecordingEngine first;
    ASSERT_TRUE(first.Extract(package.c_str())) << c.what;
    if (c.change) c.change(place(c.file));
    CRecordingEngine again;
    ASSERT_TRUE(again.Extract(package.c_str())) << c.what;
    EXPECT_EQ(c.change == nullptr, again.AlreadyCurrent()) << c.what;
    for (int i = 0; i < 80; ++i) {
      ASSERT_EQ("contents of file " + std::to_string(i), BytesOf(place(i))) << c.what << ", file " << i;
      EXPECT_EQ(0u, GetFileAttributesW(place(i).c_str()) & FILE_ATTRIBUTE_READONLY)
          << c.what << ", file " << i;
    }
  }
}

TEST_F(ExtractTest, SharedValueChoosesTheSettingsFolder) {
  struct Case {
    const wchar_t* machineShared;  // nullptr: no such key on the machine
    const wchar_t* packageShared;  // nullptr: none in the package
    const wchar_t* chosen;
  } cases[] = {
      {nullptr, L"1", L"settings"},       {L"0", L"1", L"settings"},
      {L"1", nullptr, L"settings"},       {nullptr, L"0", L"specified settings"},
      {L"1", L"", L"specified settings"}, {nullptr, nullptr, L"specified settings"},
  };
  ScannerModelRow row = Model(L"s220");
  std::wstring shared = GetSharedSettingsFolder(row);
  for (const auto& c : cases) {
    SetUp();
    std::vector<testsupport::ConfigValue> machine, package;
    if (c.machineShared) machine.push_back({L"Button Settings", L"Shared", c.machineShared});
    if (c.packageShared) package.push_back({L"Button Settings", L"Shared", c.packageShared});
    package.push_back({L"Buttons", L"Number", L"9"});
    WriteFileBytes(GetSharedConfigPath(row), Config(machine));
    WriteFileBytes(shared + L"settings\\old.txt", "old");
    WriteFileBytes(shared + L"specified settings\\old.txt", "old");
    std::wstring path = Package(L"s220", {{L"", L"Config.dat", Config(package)},
                                          {L"", L"commands.info", "bcd"},
                                          {L"Button01\\", L"command.info", "cmd"}});
    CRecordingEngine engine;
    ASSERT_TRUE(engine.Extract(path.c_str())) << c.chosen;
    std::wstring chosen = shared + c.chosen + L"\\";
    std::wstring other =
        shared + (std::wstring(c.chosen) == L"settings" ? L"specified settings\\" : L"settings\\");
    testsupport::TreeListing expected = testsupport::ListTree(chosen);
    EXPECT_EQ("<missing>", BytesOf(chosen + L"old.txt")) << c.chosen;
    EXPECT_EQ("bcd", BytesOf(chosen + L"commands.info")) << c.chosen;
    EXPECT_EQ("cmd", BytesOf(chosen + L"Button01\\command.info")) << c.chosen;
    EXPECT_EQ(3u, expected.size()) << testsupport::Describe(expected);
    EXPECT_EQ("old", BytesOf(other + L"old.txt")) << c.chosen;
  }
}

// A re-deployment over a settings folder that has drifted: a file with the entry's bytes stays
// the very same file, one spelled in another case is replaced, a file where the package has a
// folder and a folder where it has a file swap places, and what the package lacks goes, read-only
// and hidden files too. With one of the files to go held open, the import fails and every one
// of those changes is put back.
TEST_F(ExtractTest, ARedeploymentBringsTheSettingsFolderToThePackage) {
  ScannerModelRow row = Model(L"s220");
  const std::wstring settings = GetSharedSettingsFolder(row) + L"specified settings\\";
  const std::wstring package = Package(L"s220", {{L"", L"Config.dat", Config({})},
                                                 {L"", L"commands.info", "bcd"},
                                                 {L"Button01\\", L"command.info", "cmd"},
                                                 {L"Button02\\", L"naming.dat", "two"},
                                                 {L"", L"naming.dat", "top"}});
  auto fileId = [](const std::wstring& path) {
    CScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info)) return ULONGLONG(0);
    return (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  };
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "an old file held open" : "nothing held");
    SetUp();
    WriteFileBytes(settings + L"commands.info", "bcd");
    WriteFileBytes(settings + L"Button01\\COMMAND.INFO", "cmd");
    WriteFileBytes(settings + L"Button02", "a file");
    WriteFileBytes(settings + L"naming.dat\\inner.txt", "a folder");
    WriteFileBytes(settings + L"Button05\\old.txt", "old");
    WriteFileBytes(settings + L"stale.dat", "old");
    ASSERT_TRUE(SetFileAttributesW((settings + L"Button05\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((settings + L"stale.dat").c_str(), FILE_ATTRIBUTE_HIDDEN));
    const ULONGLONG unchanged = fileId(settings + L"commands.info");
    ASSERT_NE(0u, unchanged);
    const auto before = Machine();
    CScopedHandle holder;
    if (held)
      holder.Reset(CreateFileW((settings + L"stale.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    ASSERT_EQ(held, holder.IsValid());
    CRecordingEngine engine;
    const bool imported = engine.Extract(package.c_str());
    holder.Close();
    if (held) {
      EXPECT_FALSE(imported);
      EXPECT_EQ("", testsupport::Difference(before, Machine()));
      EXPECT_EQ(L"Button01\\COMMAND.INFO", testsupport::ListTree(settings)[L"BUTTON01\\COMMAND.INFO"].path);
      continue;
    }
    ASSERT_TRUE(imported);
    const auto after = testsupport::ListTree(settings);
    std::vector<std::wstring> names;
    for (const auto& [key, entry] : after) names.push_back(entry.path);
    EXPECT_EQ((std::vector<std::wstring>{L"Button01\\", L"Button01\\command.info", L"Button02\\",
                                         L"Button02\\naming.dat", L"commands.info", L"naming.dat"}),
              names);
    EXPECT_EQ(unchanged, fileId(settings + L"commands.info"));
    EXPECT_EQ("cmd", BytesOf(settings + L"Button01\\command.info"));
    EXPECT_EQ("two", BytesOf(settings + L"Button02\\naming.dat"));
    EXPECT_EQ("top", BytesOf(settings + L"naming.dat"));
  }
}

TEST_F(ExtractTest, ProfilesOfTheNewerLayoutReplaceAndOrder) {
  ScannerModelRow row = Model(L"s220");
  auto spec = testsupport::TypicalInstallation(row, L"");
  spec.profiles = {{L"scan01", L"Color Document"}, {L"scan02", L"Photo"}};
  auto install = testsupport::LayOutInstallation(spec);
  std::wstring folder = row.driverFolder + L"\\profiles\\";
  std::wstring package = Package(
      L"s220", {{L"", L"Config.dat", Config({{L"Button Settings", L"Shared", L"0"}})},
                {folder, L"mine01.profile", Utf8(testsupport::NewerProfileXml(L"PHOTO"))},
                {folder, L"mine02.profile", Utf8(testsupport::NewerProfileXml(L"Receipts"))},
                {folder + L"ui\\", L"profileorder.xml", "<profileorder>\n\t<id>mine01</id>\n</profileorder>"},
                {L"Profiles\\", L"notes.txt", "button settings"}});
  CRecordingEngine engine;
  ASSERT_TRUE(engine.Extract(package.c_str()));
  EXPECT_EQ(
      (std::vector<std::wstring>{L"begin", L"file Config.dat", L"file mine01.profile", L"file mine02.profile",
                                 L"file profileorder.xml", L"file notes.txt", L"end"}),
      engine.calls);
  // scan02 ("Photo") gives its place to mine01 ("PHOTO"); mine02 is new; the machine's
  // order file stays the machine's.
  EXPECT_EQ("<profileorder>\n\t<id>scan01</id>\n\t<id>mine01</id>\n\t<id>mine02</id>\r\n</profileorder>",
            BytesOf(install.orderFilePath));
  EXPECT_EQ("<missing>", BytesOf(install.profileFolder + L"scan02.profile"));
  EXPECT_EQ(Utf8(testsupport::NewerProfileXml(L"Receipts")),
            BytesOf(install.profileFolder + L"mine02.profile"));
  // "Profiles" with a capital P is a button settings folder.
  EXPECT_EQ("button settings",
            BytesOf(GetSharedSettingsFolder(row) + L"specified settings\\Profiles\\notes.txt"));
}

TEST_F(ExtractTest, MissingOrderFileComesFromThePackage) {
  ScannerModelRow row = Model(L"s220");
  std::wstring folder = row.driverFolder + L"\\profiles\\";
  std::string order = "<profileorder>\n\t<id>mine01</id>\n</profileorder>";
  std::wstring package =
      Package(L"s220", {{L"", L"Config.dat", Config({})},
                        {folder, L"mine01.profile", Utf8(testsupport::NewerProfileXml(L"Photo"))},
                        {folder + L"ui\\", L"profileorder.xml", order}});
  CRecordingEngine engine;
  ASSERT_TRUE(engine.Extract(package.c_str()));
  std::wstring profiles = GetCommonAppDataFolder() + folder;
  EXPECT_EQ(order, BytesOf(profiles + L"ui\\profileorder.xml"));
  EXPECT_EQ(Utf8(testsupport::NewerProfileXml(L"Photo")), BytesOf(profiles + L"mine01.profile"));
}

TEST_F(ExtractTest, OlderLayoutProfilesGetTheirFoldersExpanded) {
  ScannerModelRow row = Model(L"t50");
  auto install = testsupport::LayOutInstallation(testsupport::TypicalInstallation(row, L""));
  std::wstring folder = row.driverFolder + L"\\profiles\\";
  std::string description =
      "<Description>\r\n\t<Driver><%systemdir%>twain_32\\</Driver>\r\n"
      "\t<Color><%sharedappdir%>vsc_norvik\\x.icm</Color>\r\n</Description>\r\n";
  std::wstring package =
      Package(L"t50", {{L"", L"Config.dat", Config({})},
                       {folder, L"mine01.profile", ScriptFileBytes({{L"HEADER", L"l_en_usa", L"photo"}})},
                       {folder, L"mine01.xml", description},
                       {folder, L"profileorder.xml", "<profileorder>\n</profileorder>"}});
  CRecordingEngine engine;
  ASSERT_TRUE(engine.Extract(package.c_str()));
  std::wstring expanded = testsupport::FromUtf8(BytesOf(install.profileFolder + L"mine01.xml"));
  std::wstring expected = L"<description>\n\t<driver>" + GetWindowsFolder() +
                          L"twain_32\\</driver>\n\t<color>" + GetCommonAppDataFolder() +
                          L"vsc_norvik\\x.icm</color>\n</description>";
  for (auto& c : expected) c = wchar_t(std::towlower(c));
  EXPECT_EQ(expected, expanded);
  // scan03 ("Photo") was replaced by mine01 ("photo"), both of its files removed.
  EXPECT_EQ("<missing>", BytesOf(install.profileFolder + L"scan03.profile"));
  EXPECT_EQ("<missing>", BytesOf(install.profileFolder + L"scan03.xml"));
  EXPECT_EQ("<profileorder>\n\t<id>scan01</id>\n\t<id>scan02</id>\n\t<id>mine01</id>\n</profileorder>",
            BytesOf(install.orderFilePath));
}

// Profiles go into the model's own profile folder only: a package whose profile entries name
// another folder below the common application data folder (another driver's, or a start-up
// folder) is refused there, and the machine stays as it was.
TEST_F(ExtractTest, ProfilesOutsideTheModelsProfileFolderAreRefused) {
  ScannerModelRow row = Model(L"s220");
  std::wstring first = row.driverFolder + L"\\profiles\\";
  WriteFileBytes(GetCommonAppDataFolder() + first + L"ui\\profileorder.xml", "<profileorder>\n</profileorder>");
  for (const std::wstring& second :
       {std::wstring(L"other\\profiles\\"), std::wstring(L"Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\")}) {
    std::wstring package = Package(L"s220", {{L"", L"Config.dat", Config({})},
                                             {first, L"a.profile", Utf8(testsupport::NewerProfileXml(L"A"))},
                                             {second, L"profiles.cmd", "echo planted"}});
    auto before = Machine();
    CRecordingEngine engine;
    EXPECT_FALSE(engine.Extract(package.c_str())) << Utf8(second);
    EXPECT_EQ("", testsupport::Difference(before, Machine())) << Utf8(second);
  }
}

// The k-th change of an import fails: the machine must be exactly as before.
TEST_F(ExtractTest, FailedImportLeavesTheMachineAsItWas) {
  ScannerModelRow row = Model(L"t50");
  std::wstring folder = row.driverFolder + L"\\profiles\\";
  enum Trap {
    None,
    ReadOnlyConfig,
    HeldConfigForReading,
    ReadOnlySettingsFile,
    HeldSettingsFile,
    HeldUnchangedSettingsFile,
    HeldProfile,
    ReadOnlyProfile,
    ReadOnlyCompanion,
    ReadOnlyOrder
  };
  struct Case {
    Trap trap;
    const wchar_t* lastFile;  // the entry being handled when the import fails
  } cases[] = {
      {None, nullptr},
      {ReadOnlyConfig, L"file Config.dat"},
      // Held by another program that lets others read it: read, but not replaced.
      {HeldConfigForReading, L"file Config.dat"},
      // The settings folder is replaced as a whole, read-only files and all; one of its files
      // that cannot go fails the import, and the old folder comes back. A file that already
      // holds the entry's bytes stays as it is, held or not.
      {ReadOnlySettingsFile, nullptr},
      {HeldSettingsFile, L"file command.info"},
      {HeldUnchangedSettingsFile, nullptr},
      {HeldProfile, L"file scan01.profile"},
      {ReadOnlyProfile, L"file scan01.profile"},
      {ReadOnlyCompanion, L"file mine02.profile"},
      {ReadOnlyOrder, L"file mine01.profile"},
  };
  for (const auto& c : cases) {
    Trap trap = c.trap;
    SetUp();
    auto install = testsupport::LayOutInstallation(testsupport::TypicalInstallation(row, L""));
    std::wstring settings = GetSharedSettingsFolder(row) + L"specified settings\\";
    WriteFileBytes(settings + L"commands.info", "machine");
    WriteFileBytes(settings + L"Button01\\command.info", "machine");
    std::wstring package = Package(
        L"t50",
        {{L"", L"Config.dat", Config({{L"Button Settings", L"ID", L"p"}, {L"Buttons", L"Number", L"20"}})},
         {L"", L"commands.info", "package"},
         {L"Button01\\", L"command.info", "package"},
         {folder, L"mine01.profile", ScriptFileBytes({{L"HEADER", L"l_en_usa", L"New"}})},
         {folder, L"scan01.profile", ScriptFileBytes({{L"HEADER", L"l_en_usa", L"Color"}})},
         {folder, L"mine02.profile", ScriptFileBytes({{L"HEADER", L"l_en_usa", L"photo"}})},
         {folder, L"mine02.xml", "<x><%systemdir%></x>"}});

    std::wstring heldPath;
    DWORD heldSharing = 0;
    switch (trap) {
      case ReadOnlyConfig:
        SetFileAttributesW(GetSharedConfigPath(row).c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case ReadOnlySettingsFile:
        SetFileAttributesW((settings + L"Button01\\command.info").c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case HeldConfigForReading:
        heldPath = GetSharedConfigPath(row);
        heldSharing = FILE_SHARE_READ;
        break;
      case HeldSettingsFile:  // held open by another program, even one that lets others read
        heldPath = settings + L"Button01\\command.info";
        heldSharing = FILE_SHARE_READ;
        break;
      case HeldUnchangedSettingsFile:
        WriteFileBytes(settings + L"Button01\\command.info", "package");
        heldPath = settings + L"Button01\\command.info";
        heldSharing = FILE_SHARE_READ;
        break;
      case HeldProfile:  // held open without sharing: not even a copy can be kept
        heldPath = install.profileFolder + L"scan01.profile";
        break;
      case ReadOnlyProfile:
        SetFileAttributesW((install.profileFolder + L"scan01.profile").c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case ReadOnlyCompanion:  // the replaced profile cannot be removed: the platform's error
        SetFileAttributesW((install.profileFolder + L"scan03.xml").c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case ReadOnlyOrder:
        SetFileAttributesW(install.orderFilePath.c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case None:  // the same package installs on the same machine
        break;
    }
    auto before = Machine();
    HANDLE held = INVALID_HANDLE_VALUE;
    if (!heldPath.empty()) {
      held = CreateFileW(heldPath.c_str(), GENERIC_READ, heldSharing, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, held);
    }
    CRecordingEngine engine;
    bool imported = engine.Extract(package.c_str());
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    if (!c.lastFile) {
      EXPECT_TRUE(imported) << trap;
      EXPECT_NE("", testsupport::Difference(before, Machine()));
      EXPECT_EQ(0u, GetFileAttributesW((settings + L"Button01\\command.info").c_str()) & FILE_ATTRIBUTE_READONLY);
      continue;
    }
    EXPECT_FALSE(imported) << trap;
    EXPECT_EQ("", testsupport::Difference(before, Machine())) << trap;
    EXPECT_EQ(c.lastFile, engine.calls.back()) << trap;
  }
}

TEST_F(ExtractTest, DamagedOrForeignPackagesChangeNothing) {
  ScannerModelRow row = Model(L"s220");
  std::wstring good = Package(L"s220", {{L"", L"Config.dat", Config({})}, {L"", L"a.txt", "abc"}});
  std::string bytes = testsupport::ReadFileBytes(good);
  std::wstring truncated = temp_ / L"truncated.dat", traversal, notConfig;
  WriteFileBytes(truncated, bytes.substr(0, 20) + bytes.substr(bytes.size() - kTrailerSize));
  // The writer refuses such a folder, so the bytes are changed afterwards (same length).
  traversal = Package(L"s220", {{L"", L"Config.dat", Config({})}, {L"aa\\aa\\", L"evil.txt", "x"}});
  std::string evil = testsupport::ReadFileBytes(traversal);
  const std::string safe("a\0a\0\\\0a\0a\0\\\0", 12), up(".\0.\0\\\0.\0.\0\\\0", 12);
  ASSERT_NE(std::string::npos, evil.find(safe));
  evil.replace(evil.find(safe), safe.size(), up);
  WriteFileBytes(traversal, evil);
  notConfig = Package(L"s220", {{L"", L"Settings.dat", Config({})}});
  auto before = Machine();
  for (const std::wstring& path : {truncated, traversal, notConfig, temp_ / L"none.dat"}) {
    CRecordingEngine engine;
    EXPECT_FALSE(engine.Extract(path.c_str())) << Utf8(path);
    EXPECT_EQ("", testsupport::Difference(before, Machine())) << Utf8(path);
    EXPECT_FALSE(IsFolder(GetSharedSettingsFolder(row))) << Utf8(path);
  }
}

// The import's own journal lies below the common application data folder, where profile
// entries go too: no entry may land in it, whatever its folder says.
TEST_F(ExtractTest, NoEntryLandsInTheImportsOwnJournal) {
  std::wstring package = Package(L"s220", {{L"", L"Config.dat", Config({})},
                                           {L"cfgunpack\\s220\\profiles\\", L"journal.txt", "planted"}});
  auto before = Machine();
  CRecordingEngine engine;
  EXPECT_FALSE(engine.Extract(package.c_str()));
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(ImportJournalHome(L"s220").Bare()));
}

// A model the program does not know has no folders it may change: nothing is written or
// deleted, least of all in the common documents folder itself.
TEST_F(ExtractTest, UnknownModelChangesNothing) {
  std::wstring documents = GetCommonDocumentsFolder();
  CMachineFolder kept(documents + L"specified settings\\");
  WriteFileBytes(kept / L"mine.txt", "mine");
  std::wstring package = Package(L"zz9", {{L"", L"Config.dat", Config({})}, {L"", L"a.txt", "abc"}});
  auto before = Machine();
  CRecordingEngine engine;
  EXPECT_FALSE(engine.Extract(package.c_str()));
  EXPECT_TRUE(engine.Model().modelName.empty());
  EXPECT_EQ("mine", BytesOf(kept / L"mine.txt"));
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
}
