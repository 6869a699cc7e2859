// Faults in the middle of an import, through the import program's own procedure: whichever
// change fails, the import ends with status 1 and the failure message, and the machine is
// byte for byte as it was, with nothing left in the temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "importdecision.h"
#include "extractsetting.h"
#include "filesystem.h"
#include "handle.h"
#include "importrun.h"
#include "installation.h"
#include "installfixture.h"
#include "package.h"
#include "scannermodel.h"
#include "testfiles.h"
#include "text.h"

using testsupport::Difference;
using testsupport::ScriptFileBytes;
using testsupport::TreeListing;
using testsupport::Utf8;

namespace {

struct Entry {
  std::wstring folder;
  std::wstring name;
  std::string bytes;
};

// How a test makes one change of the import fail. A file the change would create is put in
// its place first.
enum class Trap {
  ReadOnly,        // the file the change writes or deletes is read-only
  Held,            // the test holds that file open without sharing
  HeldForReading,  // the test holds it open; others may read it, not change or delete it
};

// Listing keys are full paths with upper-cased relative parts; a file's name is their last part.
std::wstring UpperFileName(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  CharUpperBuffW(&name[0], DWORD(name.size()));
  return name;
}

class HeldFile {
 public:
  HeldFile(const std::wstring& path, DWORD sharing)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (IsHeld()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Runs for the model of each profile layout: "s220" keeps profiles as XML documents with the
// order file in "ui\", "t50" as settings files with ".xml" descriptions beside them.
class MidImportTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override { row_ = g_scannerModel->GetByKey(GetParam()); }

  // The typical installation, anew: its three profiles "Color Document", "Black and White"
  // and "Photo", two command folders, settings files, the order file.
  void LayOut() {
    for (const std::wstring& folder :
         {GetSharedSettingsFolder(row_), GetCommonAppDataFolder() + row_.driverFolder + L"\\",
          GetCommonAppDataFolder() + L"Onepress\\", install_.settingsFolder})
      if (!folder.empty()) testsupport::RemoveTree(folder);
    install_ = testsupport::LayOutInstallation(testsupport::TypicalInstallation(row_, L""));
  }

  std::string Profile(const std::wstring& displayName) const {
    if (row_.olderProfileLayout) return ScriptFileBytes({{L"HEADER", L"l_en_usa", displayName}});
    return Utf8(testsupport::NewerProfileXml(displayName));
  }

  // Every kind of change: the merged configuration, settings files in the button settings
  // folder and below, a profile replaced in place, a new profile that takes the place of
  // the same-named "Photo", a description whose folders are rewritten, the order file.
  std::vector<Entry> TypicalEntries() const {
    std::wstring profiles = row_.driverFolder + L"\\profiles\\";
    std::wstring order = profiles + (row_.olderProfileLayout ? L"" : L"ui\\");
    return {
        {L"", L"Config.dat",
         ScriptFileBytes({{L"Button Settings", L"ID", L"p"}, {L"Buttons", L"Number", L"20"}})},
        {L"", L"commands.info", ScriptFileBytes({{L"BCD", L"1", L"Button01"}})},
        {L"Button01\\", L"command.info", ScriptFileBytes({{L"General", L"Version", L"3"}})},
        {L"Button01\\", L"naming.dat", ScriptFileBytes({{L"Naming", L"Prefix", L"Imported"}})},
        {profiles, L"scan01.profile", Profile(L"Color Document")},
        {profiles, L"mine03.profile", Profile(L"PHOTO")},
        {profiles, L"mine03.xml", "<Description><%systemdir%>twain_32\\</Description>"},
        {order, L"profileorder.xml", "<profileorder>\n\t<id>mine03</id>\n</profileorder>"},
    };
  }

  std::wstring Package(const std::vector<Entry>& entries, const wchar_t* name = L"package.dat") {
    std::wstring path = packages_ / name;
    CPackageWriter writer;
    EXPECT_TRUE(writer.Create(path, false));
    for (const Entry& entry : entries) {
      std::wstring source = packages_ / L"source";
      testsupport::WriteFileBytes(source, entry.bytes);
      EXPECT_TRUE(writer.AddFile(source, entry.name, entry.folder)) << Utf8(entry.name);
      DeleteFileW(source.c_str());
    }
    EXPECT_TRUE(writer.WriteTrailer(row_.modelKey, 3));
    writer.Reset();
    return path;
  }

  TreeListing Machine() const { return MachineListing(install_, packages_.Path()); }
  TreeListing Temp() const { return TempListing(packages_.Path()); }

  // Imports with one change made to fail; `trace` says which. `lastEntry`: the import must
  // stop no later than this entry of the successful import's progress, 0 for no limit.
  void ExpectFailureLeavesNoTrace(const std::wstring& package, const std::wstring& target, Trap trap,
                                  const std::vector<std::wstring>& successfulProgress, size_t lastEntry) {
    static const char* const kTrapNames[] = {" read-only", " held open", " held open for reading"};
    SCOPED_TRACE(Utf8(target) + kTrapNames[int(trap)]);
    LayOut();
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
      testsupport::WriteFileBytes(target, "in the way");
    if (trap == Trap::ReadOnly) {
      ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const TreeListing before = Machine(), tempBefore = Temp();
    bool hold = trap != Trap::ReadOnly;
    HeldFile held(hold ? target : L"", trap == Trap::Held ? 0 : FILE_SHARE_READ);
    ASSERT_EQ(hold, held.IsHeld());

    ImportOutcome outcome = RunImport(package, true);
    held.Release();
    EXPECT_EQ(kImportFailed, outcome.status);
    EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, outcome.boxes);
    EXPECT_EQ("", Difference(before, Machine()));
    EXPECT_EQ("", Difference(tempBefore, Temp()));
    // The import went the successful one's way up to the failing change, and no further.
    if (lastEntry) {
      EXPECT_LE(outcome.files.size(), lastEntry);
    }
    EXPECT_TRUE(
        std::equal(outcome.files.begin(), outcome.files.end(), successfulProgress.begin(),
                   successfulProgress.begin() + std::min(outcome.files.size(), successfulProgress.size())));
  }

  // A read-only file in the button settings folder goes, as the import replaces the folder as
  // a whole: the import succeeds, and nothing of the old folder stays, read-only or not.
  void ExpectReadOnlyReplaced(const std::wstring& package, const std::wstring& target) {
    SCOPED_TRACE(Utf8(target) + " read-only, in the replaced folder");
    LayOut();
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
      testsupport::WriteFileBytes(target, "in the way");
    testsupport::WriteFileBytes(SettingsTarget() + L"old\\stale.txt", "old");
    ASSERT_TRUE(SetFileAttributesW((SettingsTarget() + L"old\\stale.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    ImportOutcome outcome = RunImport(package, true);
    EXPECT_EQ(kImported, outcome.status);
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(0u, GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_NE("in the way", testsupport::ReadFileBytes(target));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((SettingsTarget() + L"old").c_str()));
  }

  std::wstring SettingsTarget() const { return SettingsTargetFolder(GetSharedSettingsFolder(row_), L"0") + L"\\"; }

  bool InSettingsFolder(const std::wstring& path) const {
    const std::wstring folder = SettingsTarget();
    return !folder.empty() && CompareStringOrdinal(path.c_str(), int(folder.size()), folder.c_str(),
                                                   int(folder.size()), TRUE) == CSTR_EQUAL;
  }

  ScannerModelRow row_;
  testsupport::Installation install_;
  testsupport::CTempFolder packages_;
};

}  // namespace

TEST_P(MidImportTest, TheKthChangeFailsAndTheMachineIsAsBefore) {
  const std::wstring package = Package(TypicalEntries());

  // What the import changes, and in which order it handles the entries.
  LayOut();
  const TreeListing before = Machine(), tempBefore = Temp();
  const ImportOutcome success = RunImport(package, true);
  ASSERT_EQ(kImported, success.status);
  ASSERT_TRUE(success.boxes.empty());
  const TreeListing after = Machine();
  EXPECT_EQ("", Difference(tempBefore, Temp()));  // no kept copy outlives the import
  ASSERT_EQ(TypicalEntries().size(), success.files.size());

  std::vector<std::wstring> written, removed;
  for (const auto& [path, entry] : after) {
    auto was = before.find(path);
    if (!entry.folder && (was == before.end() || was->second != entry)) written.push_back(path);
  }
  for (const auto& [path, entry] : before)
    if (!entry.folder && !after.count(path)) removed.push_back(path);
  ASSERT_FALSE(removed.empty()) << "the same-named profile was not replaced";

  // The k-th entry's change fails: the file it writes is found by its name among the changes.
  std::set<std::wstring> trapped;
  for (size_t k = 1; k <= success.files.size(); ++k) {
    std::wstring name = success.files[k - 1];
    CharUpperBuffW(&name[0], DWORD(name.size()));
    for (const std::wstring& target : written) {
      if (UpperFileName(target) != name || !trapped.insert(target).second) continue;
      SCOPED_TRACE("entry " + std::to_string(k) + " of " + std::to_string(success.files.size()));
      if (InSettingsFolder(target)) {
        ExpectReadOnlyReplaced(package, target);
        // A held file cannot be replaced: the import fails, and the old folder comes back.
        ExpectFailureLeavesNoTrace(package, target, Trap::Held, success.files, 0);
        ExpectFailureLeavesNoTrace(package, target, Trap::HeldForReading, success.files, 0);
        continue;
      }
      ExpectFailureLeavesNoTrace(package, target, Trap::ReadOnly, success.files, k);
      ExpectFailureLeavesNoTrace(package, target, Trap::Held, success.files, k);
    }
  }
  EXPECT_EQ(written.size(), trapped.size()) << "a change that no entry's name explains";

  // The replaced profile's files cannot be removed. A profile that cannot be read has no name
  // to compare and simply stays: held without sharing, or in the older layout, whose profiles
  // are read exclusively, held at all.
  for (const std::wstring& target : removed) {
    ExpectFailureLeavesNoTrace(package, target, Trap::ReadOnly, success.files, 0);
    bool comparedByName = UpperFileName(target).find(L".PROFILE") != std::wstring::npos;
    if (!(row_.olderProfileLayout && comparedByName))
      ExpectFailureLeavesNoTrace(package, target, Trap::HeldForReading, success.files, 0);
  }
}

// A description lands with this machine's folders in it, or not at all: one that cannot be
// written (here its folder is too deep to be split at all) fails the import, which never passes
// as imported with another machine's folders in it.
TEST_P(MidImportTest, ADescriptionThatCannotBeWrittenFailsTheImport) {
  for (size_t folderLength : {MAX_PATH + 40}) {
    SCOPED_TRACE("folder of " + std::to_string(folderLength) + " characters");
    std::wstring deep = row_.driverFolder + L"\\profiles\\";
    while (GetCommonAppDataFolder().size() + deep.size() + 61 <= folderLength)
      deep += std::wstring(60, L'd') + L"\\";
    deep += std::wstring(folderLength - GetCommonAppDataFolder().size() - deep.size() - 1, L'e') + L"\\";
    ASSERT_EQ(folderLength, GetCommonAppDataFolder().size() + deep.size());
    std::vector<Entry> entries = TypicalEntries();
    entries.insert(entries.begin() + 4, {deep, L"deep.xml", "<Description><%systemdir%></Description>"});
    const std::wstring package = Package(entries);

    LayOut();
    const TreeListing before = Machine(), tempBefore = Temp();
    ImportOutcome outcome = RunImport(package, true);
    EXPECT_EQ(kImportFailed, outcome.status);
    EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, outcome.boxes);
    ASSERT_FALSE(outcome.files.empty());
    EXPECT_EQ(L"deep.xml", outcome.files.back());
    EXPECT_EQ("", Difference(before, Machine()));
    EXPECT_EQ("", Difference(tempBefore, Temp()));
  }
}

// The import program's procedure in a process of its own, ended without any clean-up right
// after the import's k-th change; its exit status, 99 when it was ended.
DWORD RunEndedImport(const std::wstring& package, unsigned k) {
  std::wstring command = L"\"" + fs::ModuleFolder().File(L"killimport.exe") + L"\" \"" + package + L"\" " +
                         std::to_wstring(k);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return DWORD(-1);
  CScopedHandle thread(process.hThread), handle(process.hProcess);
  WaitForSingleObject(handle.Get(), INFINITE);
  DWORD status = DWORD(-1);
  GetExitCodeProcess(handle.Get(), &status);
  return status;
}

// An import ended at any of its changes (a power loss, a deployment agent's time-out) is put
// back by the next start of a package of the model, before that one asks anything, and its
// leftovers go; the next import then ends as if the first had never run.
TEST_P(MidImportTest, AnImportEndedAtAnyChangeIsPutBackByTheNext) {
  // Without an identifier in the package the merged configuration is the same every time.
  std::vector<Entry> entries = TypicalEntries();
  entries[0].bytes = ScriptFileBytes({{L"Buttons", L"Number", L"20"}});
  const std::wstring first = Package(entries, L"first.dat");
  entries[1].bytes = ScriptFileBytes({{L"BCD", L"1", L"Button02"}});
  entries[2].folder = entries[3].folder = L"Button02\\";
  const std::wstring second = Package(entries, L"second.dat");

  // On a machine that has the first package's settings already (a re-deployment), the ended
  // import is the second package: unchanged profiles stay, a settings file is replaced, a
  // button folder goes and another one comes. That, too, is put back.
  for (bool redeployment : {false, true}) {
    SCOPED_TRACE(redeployment ? "re-deployment" : "first deployment");
    auto layOut = [&] {
      LayOut();
      if (redeployment) {
        ASSERT_EQ(kImported, RunImport(first, true).status);
      }
    };
    layOut();
    const TreeListing before = Machine(), tempBefore = Temp();
    ASSERT_EQ(kImported, RunImport(second, true).status);
    const TreeListing reference = Machine();

    unsigned k = 1;
    for (;; ++k) {
      SCOPED_TRACE("ended after change " + std::to_string(k));
      layOut();
      ASSERT_EQ("", Difference(before, Machine()));
      const DWORD status = RunEndedImport(redeployment ? second : first, k);
      if (status != 99) {
        EXPECT_EQ(DWORD(kImported), status);  // past the last change: the import completed
        break;
      }
      ASSERT_NE("", Difference(before, Machine()) + Difference(tempBefore, Temp()));
      const ImportOutcome declined = RunImport(second, false, IDCANCEL);
      EXPECT_EQ(kImportDeclined, declined.status);
      EXPECT_EQ("", Difference(before, Machine()));
      EXPECT_EQ("", Difference(tempBefore, Temp()));
      const ImportOutcome imported = RunImport(second, true);
      EXPECT_EQ(kImported, imported.status);
      EXPECT_EQ("", Difference(reference, Machine()));
      if (HasFailure()) return;
    }
    // Every entry's change was among those tried; on a re-deployment unchanged files need none
    // (and neither does an order file that would be written as it is), but the configuration,
    // its rewrite, the replaced file and both button folders do.
    EXPECT_GT(k, redeployment ? 4u : TypicalEntries().size());
  }
}

// A second import waits for the first, whatever their models (two models may share a profile
// folder); one that does not end in time refuses the second with its own status, and nothing
// is changed.
TEST_P(MidImportTest, AnImportThatDoesNotEndInTimeKeepsTheNextOneOut) {
  const std::wstring package = Package(TypicalEntries());
  LayOut();
  const TreeListing before = Machine(), tempBefore = Temp();
  const std::wstring marker = packages_ / L"holding";
  const std::wstring otherModel = text::EqualNoCase(row_.modelKey, L"s220") ? L"t50" : L"s220";
  std::wstring command = L"\"" + fs::ModuleFolder().File(L"holdlock.exe") + L"\" " + otherModel + L" \"" +
                         marker + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  CScopedHandle thread(process.hThread), holder(process.hProcess);
  for (int waited = 0; waited < 20000 && fs::KindOf(marker) == fs::Kind::Missing; waited += 20) Sleep(20);
  ASSERT_EQ(fs::Kind::File, fs::KindOf(marker));

  const ImportOutcome refused = RunImport(package, true, IDCANCEL, 300);
  EXPECT_EQ(kImportBusy, refused.status);
  EXPECT_EQ(std::vector<std::wstring>{kImportBusyText}, refused.boxes);
  EXPECT_EQ("", Difference(before, Machine()));
  EXPECT_EQ("", Difference(tempBefore, Temp()));

  // Once the other import ends, the waiting one goes ahead.
  DeleteFileW(marker.c_str());
  const ImportOutcome imported = RunImport(package, true);
  EXPECT_EQ(kImported, imported.status);
  WaitForSingleObject(holder.Get(), 20000);
}

INSTANTIATE_TEST_SUITE_P(ProfileLayouts, MidImportTest, ::testing::Values(L"s220", L"t50"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           return Utf8(info.param);
                         });
