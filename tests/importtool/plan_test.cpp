// What an import decides before it changes anything: a PC that holds the package's result already is
// left alone, /verify tells the plan, and the detection marker names the package a PC holds.
#include <gtest/gtest.h>

#include "changejournal.h"
#include "detectionmarker.h"
#include "filesystem.h"
#include "hostilepackages.h"
#include "importdecision.h"
#include "importrun.h"
#include "installfixture.h"
#include "mainapp.h"
#include "packagedigest.h"
#include "scannermodel.h"
#include "testfiles.h"
#include "text.h"

namespace {

using testsupport::ScriptFileBytes;

// A package of the sound set with an identifier, a profile and the order file.
std::vector<hostile::StoredEntry> Entries(const wchar_t* tag = L"first") {
  const ScannerModelRow row = g_scannerModel->GetByKey(hostile::kSoundModel);
  const std::wstring profiles = row.driverFolder + L"\\profiles\\";
  return {
      hostile::Entry(L"", L"Config.dat",
                     ScriptFileBytes({{L"Button Settings", L"Shared", L"0"}, {L"Button Settings", L"ID", L"p"},
                                      {L"Buttons", L"Number", L"7"}})),
      hostile::Entry(L"", L"commands.info", ScriptFileBytes({{L"BCD", L"1", L"Button01"}})),
      hostile::Entry(L"Button01\\", L"command.info",
                     ScriptFileBytes({{L"General", L"Version", L"3"}, {L"General", L"Tag", tag}})),
      hostile::Entry(profiles, L"mine01.profile", testsupport::Utf8(testsupport::NewerProfileXml(L"Receipts"))),
  };
}

class ImportPlanTest : public ::testing::Test {
 protected:
  ImportPlanTest()
      : install_(testsupport::LayOutInstallation(
            testsupport::TypicalInstallation(g_scannerModel->GetByKey(hostile::kSoundModel), L""))) {}
  void TearDown() override {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, MarkerKeyPath(hostile::kSoundModel).c_str(), KEY_WOW64_64KEY, 0);
    for (const std::wstring& folder : {install_.sharedSettingsFolder, install_.profileFolder, install_.settingsFolder})
      if (!folder.empty()) testsupport::RemoveTree(folder);
  }

  std::wstring Package(const wchar_t* name, const std::vector<hostile::StoredEntry>& entries) {
    const std::wstring path = packages_ / name;
    testsupport::WriteFileBytes(path, hostile::Assemble(entries, hostile::kSoundModel, hostile::kSoundVersion));
    return path;
  }
  testsupport::TreeListing Machine() const { return MachineListing(install_, packages_.Path()); }
  std::vector<RegistryValue> Marker(bool* exists = nullptr) const {
    bool there = false;
    std::vector<RegistryValue> values;
    EXPECT_TRUE(ReadRegistryValues(MarkerKeyPath(hostile::kSoundModel), there, values));
    if (exists) *exists = there;
    return values;
  }
  static std::wstring Text(const std::vector<RegistryValue>& values, const wchar_t* name) {
    for (const RegistryValue& v : values)
      if (v.name == name && v.type == REG_SZ)
        return std::wstring(reinterpret_cast<const wchar_t*>(v.data.data())).c_str();
    return L"<none>";
  }
  static DWORD Number(const std::vector<RegistryValue>& values, const wchar_t* name) {
    for (const RegistryValue& v : values)
      if (v.name == name && v.type == REG_DWORD && v.data.size() == 4) return *reinterpret_cast<const DWORD*>(v.data.data());
    return DWORD(-1);
  }

  testsupport::CTempFolder packages_;
  testsupport::Installation install_;
};

}  // namespace

// The second push of the same package finds the PC as the first left it: nothing is written, not
// even a new identifier, and the marker still names the package.
TEST_F(ImportPlanTest, APcThatHoldsThePackagesResultIsLeftAsItIs) {
  const std::wstring package = Package(L"p.dat", Entries());
  ASSERT_EQ(kImported, RunImport(package, true).status);
  const testsupport::TreeListing imported = Machine();
  const std::string config = testsupport::ReadFileBytes(install_.sharedConfigPath);

  CMainApp again;
  std::vector<std::wstring> report, details;
  EXPECT_EQ(kImported, again.VerifyPackage(package, report, details));
  EXPECT_EQ(L"Verdict: already current (exit status 0)", report.back());
  EXPECT_TRUE(details.empty());

  const std::vector<RegistryValue> marker = Marker();
  EXPECT_EQ(kImported, RunImport(package, true).status);
  EXPECT_EQ("", testsupport::Difference(imported, Machine()));
  EXPECT_EQ(config, testsupport::ReadFileBytes(install_.sharedConfigPath));
  // The marker still names the package, with the time of this run; one that names another package
  // (edited, or left by an import of an older one) is made to name this one.
  EXPECT_TRUE(NamesSamePackage(Marker(), marker));
  EXPECT_EQ(20u, Text(Marker(), L"ImportedAt").size());
  ASSERT_TRUE(WriteRegistryValues(MarkerKeyPath(hostile::kSoundModel), {{L"Package", REG_SZ, std::string(4, '\0')}}));
  EXPECT_FALSE(NamesSamePackage(Marker(), marker));
  EXPECT_EQ(kImported, RunImport(package, true).status);
  EXPECT_EQ("", testsupport::Difference(imported, Machine()));
  EXPECT_TRUE(NamesSamePackage(Marker(), marker));

  // One byte of one file differs: the import goes ahead, and gives a new identifier.
  testsupport::WriteFileBytes(install_.sharedSettingsFolder + L"specified settings\\Button01\\command.info", "x");
  EXPECT_EQ(kImported, RunImport(package, true).status);
  EXPECT_NE(config, testsupport::ReadFileBytes(install_.sharedConfigPath));
}

TEST_F(ImportPlanTest, TheMarkerNamesThePackageAndGoesBackWithAFailedImport) {
  bool exists = true;
  Marker(&exists);
  ASSERT_FALSE(exists);
  const std::wstring package = Package(L"p.dat", Entries());
  ASSERT_EQ(kImported, RunImport(package, true).status);
  const std::vector<RegistryValue> marker = Marker(&exists);
  ASSERT_TRUE(exists);
  const PackageDigest digest = DigestPackageFile(package);
  ASSERT_EQ(PackageDigest::Result::Found, digest.result);
  EXPECT_EQ(DigestText(digest.digest), Text(marker, L"Package"));
  EXPECT_EQ(DWORD(hostile::kSoundVersion), Number(marker, L"SettingsVersion"));
  EXPECT_EQ(0u, Number(marker, L"Status"));
  const std::wstring at = Text(marker, L"ImportedAt");
  EXPECT_EQ(20u, at.size()) << testsupport::Utf8(at);
  EXPECT_EQ(L'T', at[10]);
  EXPECT_EQ(L'Z', at.back());

  // Another package that fails half-way: its marker goes back with everything else.
  const std::wstring other = Package(L"other.dat", Entries(L"other"));
  SetFileAttributesW(install_.orderFilePath.c_str(), FILE_ATTRIBUTE_READONLY);
  testsupport::WriteFileBytes(install_.profileFolder + L"scan09.profile",
                              testsupport::Utf8(testsupport::NewerProfileXml(L"Receipts")));
  SetFileAttributesW((install_.profileFolder + L"scan09.profile").c_str(), FILE_ATTRIBUTE_READONLY);
  const testsupport::TreeListing before = Machine();
  EXPECT_EQ(kImportFailed, RunImport(other, true).status);
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
  EXPECT_EQ(SerializeValues(true, marker), SerializeValues(true, Marker()));
  SetFileAttributesW(install_.orderFilePath.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW((install_.profileFolder + L"scan09.profile").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// /verify prints what the package sets and what would change here, names every file in its
// details, and changes nothing.
TEST_F(ImportPlanTest, VerifyIsThePlanOfTheImport) {
  const std::wstring package = Package(L"p.dat", Entries());
  testsupport::WriteFileBytes(install_.sharedSettingsFolder + L"specified settings\\stale.txt", "old");
  const testsupport::TreeListing before = Machine();
  CMainApp app;
  std::vector<std::wstring> report, details;
  EXPECT_EQ(kImported, app.VerifyPackage(package, report, details));
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
  std::wstring all;
  for (const std::wstring& line : report) all += line + L"\n";
  for (const wchar_t* expected :
       {L"The package sets:\n", L"  [Buttons] Number = 7\n", L"Configuration on this PC (old -> new):\n",
        L"  [Buttons] Number: ", L" -> 7\n", L"Verdict: would import (exit status 0)\n"})
    EXPECT_TRUE(text::Contains(all, expected)) << testsupport::Utf8(expected) << "\n" << testsupport::Utf8(all);
  EXPECT_TRUE(text::Contains(all, L" removed (every one is named in the log)")) << testsupport::Utf8(all);
  bool namesStale = false, namesProfile = false;
  for (const std::wstring& line : details) {
    namesStale = namesStale || line == L"Would remove " + install_.sharedSettingsFolder + L"specified settings\\stale.txt";
    namesProfile = namesProfile || line == L"Would write " + install_.profileFolder + L"mine01.profile";
  }
  std::wstring named;
  for (const std::wstring& line : details) named += line + L"\n";
  EXPECT_TRUE(namesStale) << testsupport::Utf8(named);
  EXPECT_TRUE(namesProfile) << testsupport::Utf8(named);
  // The import does what the plan said.
  ASSERT_EQ(kImported, RunImport(package, true).status);
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(install_.sharedSettingsFolder + L"specified settings\\stale.txt"));
}

// With an import left half-way, /verify says it will be put back first, and judges the versions as
// they will be then: here the ended import had raised them, and the kept copy says 2.
TEST_F(ImportPlanTest, VerifyJudgesThePcAsItWillBeOnceAPendingImportIsPutBack) {
  // All users share the settings: they lie in the shared settings folder, where an import writes.
  testsupport::InstallationSpec spec =
      testsupport::TypicalInstallation(g_scannerModel->GetByKey(hostile::kSoundModel), L"");
  spec.shared = testsupport::SharedSetting::Yes;
  install_ = testsupport::LayOutInstallation(spec);
  ASSERT_TRUE(text::EqualNoCase(install_.sharedSettingsFolder + L"settings\\", install_.settingsFolder));
  const std::wstring command = install_.settingsFolder + L"Button01\\command.info";
  testsupport::WriteFileBytes(command, ScriptFileBytes({{L"General", L"Version", L"9"}}));
  const std::wstring home = ImportJournalHome(hostile::kSoundModel).Text();
  testsupport::WriteFileBytes(home + L"kept\\1", ScriptFileBytes({{L"General", L"Version", L"2"}}));
  uint32_t check = 0;
  std::string manifest = journal::HeaderLine(hostile::kSoundModel, L"pending", check);
  manifest += journal::NoteLine(1, {journal::NoteKind::Moved, command, L"kept\\1"}, check);
  testsupport::WriteFileBytes(home + L"journal.txt", manifest);

  CMainApp app;
  std::vector<std::wstring> report, details;
  // As the PC is now (version 9) the package would be refused; once put back (2), imported.
  EXPECT_EQ(kImported, app.VerifyPackage(Package(L"p.dat", Entries()), report, details));
  std::wstring all;
  for (const std::wstring& line : report) all += line + L"\n";
  EXPECT_TRUE(text::Contains(all, L"Pending: an import ended on ")) << testsupport::Utf8(all);
  EXPECT_TRUE(text::Contains(all, L"Installed settings version: 2\n")) << testsupport::Utf8(all);
  EXPECT_TRUE(text::Contains(all, L"before the pending import is put back")) << testsupport::Utf8(all);
  // Nothing was put back by the look.
  EXPECT_EQ(ScriptFileBytes({{L"General", L"Version", L"9"}}), testsupport::ReadFileBytes(command));
  testsupport::RemoveTree(home);
}
