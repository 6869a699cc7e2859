// The archive engine on a real installation: what a package holds, and that an
// export leaves the installation as it found it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "archivesetting.h"
#include "buttonoptions.h"
#include "filesystem.h"
#include "foldertokens.h"
#include "handle.h"
#include "installation.h"
#include "installfixture.h"
#include "scriptfile.h"
#include "testfiles.h"
#include "text.h"

namespace {

using namespace testsupport;

// One stored file: folder and name are decoded from UTF-16 up to their first zero unit, and data
// holds the raw bytes.
struct Entry {
  std::wstring folder;
  std::wstring name;
  std::string data;
};

// What ReadPackage takes from a package: the entries in stored order and the fields of the
// 108-byte trailer at the end of the file.
struct Package {
  std::vector<Entry> entries;
  std::wstring marker;
  std::wstring modelKey;
  uint32_t entryCount = 0;
  int32_t version = 0;
};

// Four bytes at `at` in host byte order; memcpy avoids an unaligned read. The caller keeps at + 4
// within the string.
uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// An odd byte count is rounded down to whole units, so 5 bytes give 2 characters. Cutting at the
// first zero unit turns a zero-padded fixed field, or a field ending in its terminator, into its
// text.
std::wstring Utf16(const std::string& bytes, size_t at, size_t byteCount) {
  std::wstring text(byteCount / 2, L'\0');
  std::memcpy(&text[0], bytes.data() + at, byteCount - byteCount % 2);
  return text.substr(0, text.find(L'\0'));
}

// Reads the package by its published layout, independently of the library's reader.
Package ReadPackage(const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  Package package;
  // The trailer holds the marker at offset 0 (74 bytes), the model key at 80 (16 bytes), the entry
  // count at 96, the package size at 100 and the version at 104.
  if (bytes.size() < 108) throw std::runtime_error("shorter than a trailer");
  const size_t trailer = bytes.size() - 108;
  package.marker = Utf16(bytes, trailer, 74);
  package.modelKey = Utf16(bytes, trailer + 80, 16);
  package.entryCount = U32(bytes, trailer + 96);
  // The package size runs from the first entry to the end of the file, trailer included, so any
  // bytes in front of the package are skipped.
  const uint32_t packageSize = U32(bytes, trailer + 100);
  package.version = int32_t(U32(bytes, trailer + 104));
  // A size below 108 cannot hold the trailer, and one above the file size would make bytes.size()
  // - packageSize wrap around.
  if (packageSize < 108 || packageSize > bytes.size()) throw std::runtime_error("bad package size");
  size_t at = bytes.size() - packageSize;
  // Entries lie back to back up to the trailer. Each has a 12-byte header of three byte counts
  // (folder, name, data), followed by those bytes.
  while (at < trailer) {
    if (trailer - at < 12) throw std::runtime_error("entry header past the trailer");
    const uint32_t folderBytes = U32(bytes, at), nameBytes = U32(bytes, at + 4),
                   dataBytes = U32(bytes, at + 8);
    // The sum is taken in 64 bits so that three large counts cannot wrap past the bound check.
    if (uint64_t(folderBytes) + nameBytes + dataBytes > trailer - at - 12)
      throw std::runtime_error("entry past the trailer");
    Entry entry;
    entry.folder = Utf16(bytes, at + 12, folderBytes);
    entry.name = Utf16(bytes, at + 12 + folderBytes, nameBytes);
    // substr copies the data bytes as they are: zeros and a byte order mark stay part of the data.
    entry.data = bytes.substr(at + 12 + folderBytes + nameBytes, dataBytes);
    package.entries.push_back(entry);
    // For a well-formed package, stepping by the stated sizes lands exactly on the trailer, which
    // ends the loop.
    at += 12 + folderBytes + nameBytes + dataBytes;
  }
  // entryCount is returned as stored and not checked against entries; the tests compare the two
  // themselves.
  return package;
}

// An engine whose hooks record what happened; the options give the configuration.
class CRecordingArchive : public CArchiveSetting {
 public:
  // The && skips ApplyConfiguration when configurationWorks is false, so the hook fails without
  // writing anything. The call is recorded either way.
  bool WriteButtonConfiguration(CDPXScriptFile& file) override {
    calls.push_back(L"config");
    return configurationWorks && ApplyConfiguration(file, BuildButtonConfiguration(options));
  }
  // begin and end bracket the engine's work; several tests require them first and last, even when
  // the export fails.
  void OnArchiveBegin() override { calls.push_back(L"begin"); }
  void OnArchiveEnd() override { calls.push_back(L"end"); }
  // One call per stored entry, with the entry's name; the tests match files against the package's
  // entries in order.
  void OnArchiveFile(const std::wstring& fileName) override {
    calls.push_back(L"file");
    files.push_back(fileName);
  }
  void OnArchiveTotal(int count) override {
    calls.push_back(L"total");
    // total starts at -1, so a hook that was never called can be told apart from a count of zero.
    total = count;
  }

  // Nine buttons give "Number = 9" in the configuration that
  // WithoutCurrentSettingsOnlyTheConfigurationIsStored expects.
  ButtonOptions options = DefaultButtonOptions(9);
  bool configurationWorks = true;
  // One word per hook, in call order, which Joined turns into strings such as "begin total file
  // config end ".
  std::vector<std::wstring> calls;
  std::vector<std::wstring> files;
  int total = -1;
};

std::string Narrow(const std::wstring& s) { return Utf8(s); }

// Each item is followed by one space, so an empty list gives "" and every non-empty result ends in
// a space.
std::string Joined(const std::vector<std::wstring>& list) {
  std::wstring all;
  for (const auto& s : list) all += s + L" ";
  return Narrow(all);
}

// The entries of `after` that `before` lacks, one per line.
std::string Added(const std::set<std::wstring>& before, const std::set<std::wstring>& after) {
  // The set is walked in its own order, so the result is sorted and reproducible; an empty string
  // means nothing was added.
  std::wstring added;
  for (const auto& name : after)
    if (before.count(name) == 0) added += name + L"\n";
  return Narrow(added);
}

// A model with the older profile layout, whose profiles come with ".xml" descriptions.
ScannerModelRow OlderLayoutModel() {
  // The first row RowsByKey yields that has the older profile layout and the wanted application
  // name. Throwing makes SetUp fail loudly when the table has none.
  for (const auto& [key, row] : g_scannerModel->RowsByKey())
    if (row.olderProfileLayout != 0 && row.applicationName == L"Onepress") return row;
  throw std::runtime_error("no model with the older profile layout");
}

class ArchiveTest : public ::testing::Test {
 protected:
  // The snapshots of the settings, the profiles and the temporary folder are taken before any
  // export runs. ExpectInstallationUnchanged and ExpectNothingInTemp compare against them.
  void SetUp() override {
    row = OlderLayoutModel();
    spec = TypicalInstallation(row, L"");
    spec.applicationVersion.clear();
    installation = LayOutInstallation(spec);
    settingsBefore = ListTree(installation.settingsFolder);
    profilesBefore = ListTree(installation.profileFolder);
    tempBefore = TempBesideOut();
    // Empty trees would make every later comparison pass trivially.
    ASSERT_FALSE(settingsBefore.empty());
    ASSERT_FALSE(profilesBefore.empty());
    // The package goes into the test's own temporary folder, which TempBesideOut leaves out, so
    // the package never counts as a leftover.
    output = out / L"package.dat";
  }
  void TearDown() override {
    RemoveTree(installation.settingsFolder);
    RemoveTree(installation.profileFolder);
  }

  // Difference gives text for any added, removed or changed entry, so a change shows up in the
  // failure message.
  void ExpectInstallationUnchanged() {
    EXPECT_EQ(Difference(settingsBefore, ListTree(installation.settingsFolder)), "");
    EXPECT_EQ(Difference(profilesBefore, ListTree(installation.profileFolder)), "");
  }
  // What the export makes on its way lives in memory: nothing of it is ever in the temporary folder.
  void ExpectNothingInTemp() { EXPECT_EQ(Added(tempBefore, TempBesideOut()), ""); }
  // What the temporary folder holds, without the test's own output folder: relative paths,
  // folders with a backslash. Only listed: the package being written there is not to be opened.
  std::set<std::wstring> TempBesideOut() const {
    const fs::FolderPath temp = fs::TempFolder();
    // Removing the temporary folder's prefix turns out's path into the same relative form the walk
    // reports; this depends on out lying inside the temporary folder.
    const std::wstring own = out.Path().substr(temp.Text().size());
    std::set<std::wstring> names;
    // The walk goes into subfolders (the true argument), and the callback returns true to keep
    // walking.
    fs::WalkTree(temp, true, [&](const std::wstring& relative, const fs::Entry& entry) {
      const std::wstring path = relative + entry.name + (entry.IsFolder() ? L"\\" : L"");
      // A case-insensitive prefix test skips the output folder and everything below it;
      // uppercasing the rest lets two listings compare regardless of case.
      if (!text::EqualNoCase(path.substr(0, own.size()), own)) names.insert(text::ToUpperCrt(path));
      return true;
    });
    return names;
  }

  // Entries by folder + name, for comparisons that do not depend on the listing order.
  static std::map<std::wstring, std::string> ByPath(const std::vector<Entry>& entries) {
    // Keys are uppercased folder + name, so "Button01\\command.info" is found as
    // "BUTTON01\\COMMAND.INFO". Two entries with the same key keep only the later data.
    std::map<std::wstring, std::string> map;
    for (const Entry& e : entries) map[text::ToUpperCrt(e.folder + e.name)] = e.data;
    return map;
  }

  ScannerModelRow row;
  InstallationSpec spec;
  Installation installation;
  CTempFolder out;
  // SetUp takes these; some tests take settingsBefore again after setting attributes themselves,
  // so their own change does not count against the export.
  TreeListing settingsBefore, profilesBefore;
  std::set<std::wstring> tempBefore;
  std::wstring output;
};

// The UTF-8 byte order mark that starts the stored config.dat.
const char kBom[] = "\xEF\xBB\xBF";

// With the last flag false, config.dat is the only entry, at the root. Its file hook comes before
// the configuration is written.
TEST_F(ArchiveTest, WithoutCurrentSettingsOnlyTheConfigurationIsStored) {
  CRecordingArchive archive;
  ASSERT_TRUE(archive.Archive(output, row, false, false, false));

  Package package = ReadPackage(output);
  ASSERT_EQ(package.entries.size(), 1u);
  EXPECT_EQ(package.entries[0].folder, L"");
  EXPECT_EQ(package.entries[0].name, L"config.dat");
  EXPECT_EQ(package.entries[0].data, std::string(kBom) +
                                         "[Button Settings]\r\nShared = 0\r\n"
                                         "[Buttons]\r\nNumber = 9\r\n"
                                         "[Menu]\r\nDisplayFileNamingOnly = 0\r\n");
  // The marker's 36 characters plus a zero unit take the 74-byte field exactly: 37 units of 2
  // bytes.
  EXPECT_EQ(package.marker, L"e175b30b-1af5-439b-9090-c65d3b5a5c06");
  EXPECT_EQ(package.modelKey, row.modelKey);
  EXPECT_EQ(package.entryCount, 1u);
  EXPECT_EQ(package.version, 3);
  EXPECT_EQ(package.version, GetInstalledVersion(row));
  EXPECT_EQ(Joined(archive.calls), "begin total file config end ");
  EXPECT_EQ(archive.total, 1);
  ExpectNothingInTemp();
  ExpectInstallationUnchanged();
}

// buttonAllowed indexes 2 and 6 appear as "3;7;", numbered from one; the sections follow in the
// order shown.
TEST_F(ArchiveTest, ConfigurationCarriesEveryChosenValueInOrder) {
  CRecordingArchive archive;
  archive.options = DefaultButtonOptions(20);
  archive.options.selectedNumber = 12;
  archive.options.usersAccess = true;
  archive.options.buttonAllowed[2] = archive.options.buttonAllowed[6] = false;
  archive.options.flyBy = archive.options.suppressProgress = true;
  archive.options.useMySettings = true;
  ASSERT_TRUE(archive.Archive(output, row, false, true, false));
  Package package = ReadPackage(output);
  ASSERT_FALSE(package.entries.empty());
  EXPECT_EQ(package.entries[0].data,
            std::string(kBom) +
                "[Button Settings]\r\nShared = 1\r\nRestricted Button = 3;7;\r\nID = \r\n"
                "[Buttons]\r\nNumber = 12\r\n"
                "[Menu]\r\nHideConfig = 0\r\nDisplayFileNamingOnly = 0\r\n"
                "[Flyby Mode]\r\nSilent = 1\r\n");
}

TEST_F(ArchiveTest, CurrentSettingsBringTheSettingsFolderAndTheProfiles) {
  CRecordingArchive archive;
  // The last flag true adds the settings folder and the profiles after config.dat.
  ASSERT_TRUE(archive.Archive(output, row, false, false, true));
  Package package = ReadPackage(output);
  ASSERT_FALSE(package.entries.empty());
  EXPECT_EQ(package.entries[0].name, L"config.dat");
  EXPECT_EQ(package.entryCount, package.entries.size());

  // Every settings file, in its folder relative to the settings folder.
  const std::wstring profileFolder = row.driverFolder + L"\\profiles\\";
  std::vector<Entry> settings, profiles;
  // A folder that starts with driverFolder\profiles\, compared case-insensitively, marks a profile
  // (rfind(x, 0) == 0 is a starts-with test). Every other entry after config.dat is a settings
  // file.
  for (size_t i = 1; i < package.entries.size(); ++i) {
    const Entry& e = package.entries[i];
    (text::ToUpperCrt(e.folder).rfind(text::ToUpperCrt(profileFolder), 0) == 0 ? profiles : settings)
        .push_back(e);
  }
  std::map<std::wstring, std::string> expectedSettings;
  // Only files are expected. The listing's paths are looked up directly among ByPath's uppercased
  // keys, and the COMMAND.INFO test below compares in upper case.
  for (const auto& [path, entry] : settingsBefore)
    if (!entry.folder) expectedSettings[path] = ReadFileBytes(installation.settingsFolder + path);
  std::map<std::wstring, std::string> storedSettings = ByPath(settings);
  ASSERT_EQ(storedSettings.size(), expectedSettings.size());

  for (const auto& [path, bytes] : expectedSettings) {
    SCOPED_TRACE(Narrow(path));
    ASSERT_EQ(storedSettings.count(path), 1u);
    const std::string& stored = storedSettings[path];
    // A command file is stored with an added OriginalLocation in its Destination section, equal to
    // the installed Location; the installed file itself must not gain that value.
    if (path.size() >= 12 && path.substr(path.size() - 12) == L"COMMAND.INFO") {
      // The stored copy records where the command's destination was on this machine.
      const std::wstring probe = out / L"probe.info";
      // The stored bytes are written to a file because CDPXScriptFile reads from a path.
      WriteFileBytes(probe, stored);
      CDPXScriptFile command, installed;
      command.LoadFile(probe.c_str());
      installed.LoadFile((installation.settingsFolder + path).c_str());
      std::wstring location, original, installedOriginal;
      EXPECT_TRUE(installed.GetValue(L"Location", location, false, L"Destination"));
      EXPECT_FALSE(location.empty());
      EXPECT_TRUE(command.GetValue(L"OriginalLocation", original, false, L"Destination"));
      EXPECT_EQ(original, location);
      EXPECT_FALSE(installed.GetValue(L"OriginalLocation", installedOriginal, false, L"Destination"));
      // Byte for byte what the annotation saves into a copy of the file.
      const std::wstring copy = out / L"expected.info";
      WriteFileBytes(copy, bytes);
      CDPXScriptFile annotated;
      ASSERT_TRUE(annotated.LoadFile(copy.c_str()));
      ASSERT_TRUE(annotated.SetValue(L"OriginalLocation", location, false, L"Destination"));
      EXPECT_EQ(stored, ReadFileBytes(copy));
    } else {
      EXPECT_EQ(stored, bytes);
    }
  }

  // Every profile file; ".xml" descriptions with folder tokens, the rest as installed.
  std::map<std::wstring, std::string> storedProfiles = ByPath(profiles);
  size_t profileFiles = 0, xmlFiles = 0, descriptions = 0;
  for (const auto& [path, entry] : profilesBefore) {
    // Folders are skipped: only files have entries of their own.
    if (entry.folder) continue;
    ++profileFiles;
    SCOPED_TRACE(Narrow(path));
    const std::wstring key = text::ToUpperCrt(profileFolder + path);
    ASSERT_EQ(storedProfiles.count(key), 1u);
    const std::string installed = ReadFileBytes(installation.profileFolder + path);
    // Listing paths are in upper case, so the extension test uses ".XML".
    if (path.size() > 4 && path.substr(path.size() - 4) == L".XML") {
      ++xmlFiles;
      const std::wstring copy = out / L"expected.xml";
      // The expected bytes come from running InsertFolderTokens on a copy of the installed file.
      WriteFileBytes(copy, installed);
      InsertFolderTokens(copy);
      const std::string& stored = storedProfiles[key];
      EXPECT_EQ(stored, ReadFileBytes(copy));
      // A description that names twain_32 must have the machine's system folder replaced by
      // <%systemdir%>, contain <%sharedappdir%>, and keep no lowercase Windows folder path.
      if (installed.find("twain_32") != std::string::npos) {  // a description naming machine folders
        ++descriptions;
        EXPECT_NE(stored.find("<%systemdir%>twain_32"), std::string::npos) << stored;
        EXPECT_NE(stored.find("<%sharedappdir%>"), std::string::npos) << stored;
        EXPECT_EQ(stored.find(Utf8(text::ToLowerCrt(GetWindowsFolder()))), std::string::npos);
      }
    } else {
      EXPECT_EQ(storedProfiles[key], installed);
    }
  }
  EXPECT_EQ(storedProfiles.size(), profileFiles);
  // More XML files than descriptions shows that XML files without machine folders were checked
  // too; the spec yields one description per profile.
  EXPECT_GT(xmlFiles, descriptions);
  EXPECT_EQ(descriptions, spec.profiles.size());

  // One progress step per stored file, announced with the right total.
  ASSERT_EQ(archive.files.size(), package.entries.size());
  for (size_t i = 0; i < package.entries.size(); ++i) EXPECT_EQ(archive.files[i], package.entries[i].name);
  EXPECT_EQ(archive.total, int(package.entries.size()));
  ExpectNothingInTemp();
  ExpectInstallationUnchanged();
}

TEST_F(ArchiveTest, AMissingProfileFolderIsNotAFailure) {
  RemoveTree(installation.profileFolder);
  CRecordingArchive archive;
  ASSERT_TRUE(archive.Archive(output, row, false, false, true));
  Package package = ReadPackage(output);
  size_t settingsFiles = 0;
  for (const auto& [path, entry] : settingsBefore) settingsFiles += entry.folder ? 0 : 1;
  EXPECT_EQ(package.entries.size(), 1 + settingsFiles);
  // With no profile folder, no entry may lie under the driver folder; the count is config.dat plus
  // every settings file.
  for (const Entry& e : package.entries) EXPECT_EQ(e.folder.find(row.driverFolder), std::wstring::npos);
}

// Another program's handle on a file, open for the life of the object.
CScopedHandle HoldFile(const std::wstring& path, DWORD access, DWORD sharing) {
  // OPEN_EXISTING only; if the open fails the handle is invalid, so callers that rely on the hold
  // check IsValid.
  return CScopedHandle(CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
}

TEST_F(ArchiveTest, AFailedExportKeepsTheFileAtTheOutputPathAsItWas) {
  // The package is written beside the output and takes its place only when complete.
  const std::string older = "an older package";
  const DWORD olderAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  const struct {
    const char* obstacle;
    std::wstring file;  // below the settings folder; held or made read-only while the export runs
    bool readOnly;
    bool selfRunning;  // the tests run without the import tool beside them
  } cases[] = {
      {"a read-only settings file", L"preferences.dat", true, false},
      {"a settings file held without sharing", L"Button01\\naming.dat", false, false},
      {"a read-only command file", L"Button01\\command.info", true, false},
      {"no import tool for a self-running package", L"", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obstacle);
    WriteFileBytes(output, older);
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), olderAttributes));
    const TreeListing outBefore = ListTree(out.Path());
    const std::wstring file = installation.settingsFolder + c.file;
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Taken again after the read-only mark, so that change is not blamed on the export.
    settingsBefore = ListTree(installation.settingsFolder);
    CRecordingArchive archive;
    {
      // Read access with no sharing stops the export from opening the file. The inner scope closes
      // the handle before the checks run.
      CScopedHandle held = c.file.empty() || c.readOnly ? CScopedHandle() : HoldFile(file, GENERIC_READ, 0);
      EXPECT_FALSE(archive.Archive(output, row, c.selfRunning, false, true));
    }
    EXPECT_EQ(ReadFileBytes(output), older);
    EXPECT_EQ(GetFileAttributesW(output.c_str()), olderAttributes);
    // The listing includes the older package, so any file the export left beside it shows up here.
    EXPECT_EQ(Difference(outBefore, ListTree(out.Path())), "");  // no temporary file either
    // FailuresBeforeTheOutputExistsCallNoHook shows that a self-running package without the import
    // tool can fail before any hook, and front() on an empty vector is undefined.
    if (!c.selfRunning) {
      EXPECT_EQ(archive.calls.front(), L"begin");
      EXPECT_EQ(archive.calls.back(), L"end");
    }
    ExpectNothingInTemp();
    ExpectInstallationUnchanged();
    // Attributes are put back so the next round starts plain and TearDown can remove the tree.
    if (c.readOnly) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(ArchiveTest, ASuccessfulExportReplacesAnOlderFileWhole) {
  // 100000 bytes are far more than the new package, so any leftover tail of the old file would
  // change the size.
  WriteFileBytes(output, std::string(100000, 'x'));  // longer than the new package
  CRecordingArchive archive;
  ASSERT_TRUE(archive.Archive(output, row, false, false, false));
  Package package = ReadPackage(output);
  ASSERT_EQ(package.entries.size(), 1u);
  // The 12-byte header, 2 bytes for the empty folder's zero unit, 22 bytes for "config.dat" and
  // its zero unit, the data, and the 108-byte trailer: nothing of the old file remains.
  EXPECT_EQ(ReadFileBytes(output).size(), 12 + 2 + 22 + package.entries[0].data.size() + 108);
  const TreeListing outAfter = ListTree(out.Path());
  // Only the package: no temporary file is left beside it.
  EXPECT_EQ(outAfter.size(), 1u) << Describe(outAfter);
}

TEST_F(ArchiveTest, ASettingsFileThatCannotBeReadFailsTheExport) {
  // A package that silently lacked a file the administrator sees in the settings folder
  // would be worse than no package: held without sharing, or being written elsewhere.
  const struct {
    std::wstring file;
    DWORD access, sharing;
  } cases[] = {
      {L"preferences.dat", GENERIC_READ, 0},
      {L"Button01\\naming.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
      {L"Button01\\command.info", GENERIC_READ, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.file));
    CRecordingArchive archive;
    {
      CScopedHandle held = HoldFile(installation.settingsFolder + c.file, c.access, c.sharing);
      ASSERT_TRUE(held.IsValid());
      EXPECT_FALSE(archive.Archive(output, row, false, false, true));
    }
    // The output is not created at all.
    EXPECT_EQ(GetFileAttributesW(output.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(archive.calls.front(), L"begin");
    EXPECT_EQ(archive.calls.back(), L"end");
    ExpectNothingInTemp();
    ExpectInstallationUnchanged();
  }
}

TEST_F(ArchiveTest, AReadOnlyCommandFileFailsTheExportToo) {
  // As every read-only settings file does: the export has always refused them (their copies
  // once kept the mark, and could then not be annotated).
  const std::wstring locked = installation.settingsFolder + L"Button01\\command.info";
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  // Taken again after the read-only mark, so the installation check ignores the mark the test set.
  settingsBefore = ListTree(installation.settingsFolder);
  CRecordingArchive archive;
  EXPECT_FALSE(archive.Archive(output, row, false, false, true));
  EXPECT_EQ(GetFileAttributesW(output.c_str()), INVALID_FILE_ATTRIBUTES);
  ExpectNothingInTemp();
  ExpectInstallationUnchanged();
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ArchiveTest, FilesOthersAreReadingOrThatAreReadOnlyToTheUserAreStored) {
  // Every installed file is only read: other readers may keep it open, and a profile
  // the user may read but not change is stored like any other.
  std::wstring plainProfile, xmlProfile;
  for (const auto& [path, entry] : profilesBefore) {
    if (entry.folder) continue;
    // The last plain file and the last XML file in listing order are picked.
    const bool xml = path.size() > 4 && path.substr(path.size() - 4) == L".XML";
    (xml ? xmlProfile : plainProfile) = path;
  }
  ASSERT_FALSE(plainProfile.empty());
  ASSERT_FALSE(xmlProfile.empty());
  const std::wstring profileFolder = text::ToUpperCrt(row.driverFolder + L"\\profiles\\");
  const struct {
    std::wstring file, key;  // the installed file, its entry by folder + name
    bool readOnly;           // otherwise held by another reader while the export runs
  } cases[] = {
      {installation.settingsFolder + L"preferences.dat", L"PREFERENCES.DAT", false},
      {installation.settingsFolder + L"Button01\\command.info", L"BUTTON01\\COMMAND.INFO", false},
      {installation.profileFolder + plainProfile, profileFolder + plainProfile, false},
      {installation.profileFolder + xmlProfile, profileFolder + xmlProfile, false},
      {installation.profileFolder + plainProfile, profileFolder + plainProfile, true},
      {installation.profileFolder + xmlProfile, profileFolder + xmlProfile, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key) + (c.readOnly ? " read-only" : " held for reading"));
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(c.file.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const TreeListing settings = ListTree(installation.settingsFolder),
                      profiles = ListTree(installation.profileFolder);
    CRecordingArchive archive;
    {
      // With only FILE_SHARE_READ on the held handle, the export can open the file only by asking
      // for read access alone.
      CScopedHandle held = c.readOnly ? CScopedHandle() : HoldFile(c.file, GENERIC_READ, FILE_SHARE_READ);
      ASSERT_TRUE(c.readOnly || held.IsValid());
      ASSERT_TRUE(archive.Archive(output, row, false, false, true));
    }
    auto entries = ByPath(ReadPackage(output).entries);
    ASSERT_EQ(entries.count(c.key), 1u);
    // Byte equality holds only for files stored as they are; command files are annotated and XML
    // files get folder tokens.
    if (c.key.find(L"COMMAND.INFO") == std::wstring::npos && c.key.find(L".XML") == std::wstring::npos) {
      EXPECT_EQ(entries[c.key], ReadFileBytes(c.file));
    }
    EXPECT_EQ(Difference(settings, ListTree(installation.settingsFolder)), "");
    EXPECT_EQ(Difference(profiles, ListTree(installation.profileFolder)), "");
    if (c.readOnly) SetFileAttributesW(c.file.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  ExpectInstallationUnchanged();
}

// Looks into the temporary folder whenever the engine hands over: before each file is stored,
// and while the configuration is being written.
class CTempWatch : public CRecordingArchive {
 public:
  // before_ is initialized from temp_, which works only because temp_ is declared first; swapping
  // the fields would call an empty function.
  explicit CTempWatch(std::function<std::set<std::wstring>()> temp)
      : temp_(std::move(temp)), before_(temp_()) {}
  // Looks before the configuration is written, while the engine is in the middle of the export.
  bool WriteButtonConfiguration(CDPXScriptFile& file) override {
    Look();
    return CRecordingArchive::WriteButtonConfiguration(file);
  }
  void OnArchiveFile(const std::wstring& fileName) override {
    CRecordingArchive::OnArchiveFile(fileName);
    // Looks after the hook has recorded the file, that is, just before the file is stored.
    Look();
  }
  std::string seen;  // what was there that was not there before
  int looks = 0;

 private:
  void Look() {
    ++looks;
    seen += Added(before_, temp_());
  }
  std::function<std::set<std::wstring>()> temp_;
  std::set<std::wstring> before_;
};

TEST_F(ArchiveTest, TheExportMakesNothingInTheTemporaryFolder) {
  // The configuration, the annotated command files and the profiles with folder tokens are
  // made in memory: a killed export cannot leave them behind.
  CTempWatch archive([this] { return TempBesideOut(); });
  ASSERT_TRUE(archive.Archive(output, row, false, false, true));
  EXPECT_EQ(archive.seen, "");
  // One look per file hook plus one for the configuration.
  EXPECT_EQ(size_t(archive.looks), archive.files.size() + 1);
  // More than two files means the watch ran while settings and profiles were being stored, not
  // only for config.dat.
  EXPECT_GT(archive.files.size(), 2u);
  ExpectNothingInTemp();
}

TEST_F(ArchiveTest, AConfigurationThatCannotBeWrittenFailsTheExport) {
  CRecordingArchive archive;
  archive.configurationWorks = false;
  EXPECT_FALSE(archive.Archive(output, row, false, false, false));
  EXPECT_EQ(GetFileAttributesW(output.c_str()), INVALID_FILE_ATTRIBUTES);
  // All hooks still run, end included, even though writing the configuration failed.
  EXPECT_EQ(Joined(archive.calls), "begin total file config end ");
  ExpectNothingInTemp();
}

TEST_F(ArchiveTest, FailuresBeforeTheOutputExistsCallNoHook) {
  const struct {
    std::wstring path;
    bool selfRunning;
  } cases[] = {
      {out / L"no such folder\\package.dat", false},
      // The tests run without the import tool beside them.
      {out / L"package.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    CRecordingArchive archive;
    EXPECT_FALSE(archive.Archive(c.path, row, c.selfRunning, false, false));
    // Neither case reaches a hook, and the output folder stays empty.
    EXPECT_TRUE(archive.calls.empty()) << Joined(archive.calls);
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ListTree(out.Path()).empty()) << Describe(ListTree(out.Path()));
  }
}

TEST_F(ArchiveTest, EachExportPacksTheSettingsAsTheyAreThen) {
  CRecordingArchive first;
  ASSERT_TRUE(first.Archive(output, row, false, false, true));
  auto firstEntries = ByPath(ReadPackage(output).entries);
  EXPECT_EQ(firstEntries.count(L"PREFERENCES.DAT"), 1u);

  // One file is removed and one added, so the entry count stays the same while its contents
  // change.
  ASSERT_TRUE(DeleteFileW((installation.settingsFolder + L"preferences.dat").c_str()));
  WriteFileBytes(installation.settingsFolder + L"added.dat", "new");
  CRecordingArchive second;
  ASSERT_TRUE(second.Archive(output, row, false, false, true));
  auto secondEntries = ByPath(ReadPackage(output).entries);
  EXPECT_EQ(secondEntries.count(L"PREFERENCES.DAT"), 0u);
  EXPECT_EQ(secondEntries.count(L"ADDED.DAT"), 1u);
  EXPECT_EQ(secondEntries.size(), firstEntries.size());
  ExpectNothingInTemp();
}

TEST_F(ArchiveTest, CopyTreeRefusesADestinationInsideTheSource) {
  const fs::FolderPath source(installation.settingsFolder);
  // A destination below the source, or the source itself, is refused; the installation check shows
  // nothing was copied.
  EXPECT_FALSE(fs::CopyTree(source, source.Sub(L"Button01\\copy")).Complete());
  EXPECT_FALSE(fs::CopyTree(source, source).Complete());
  ExpectInstallationUnchanged();
}

}  // namespace
