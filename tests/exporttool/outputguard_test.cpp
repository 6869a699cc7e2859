// Which outputs the export refuses: the decision on plain values, then the platform's view
// of other spellings of one place.
#include "outputguard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <utility>
#include <vector>

#include "filesystem.h"
#include "text.h"

namespace {

// Each wide character is cast to char by value, which keeps ASCII paths and labels as they are, so
// that expectations and traces print as readable narrow strings.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Sets the three fields directly and touches no disk, so the plain-value cases compare exactly the
// spellings written here.
GuardedPlace Place(const std::wstring& path, bool folder, const std::wstring& what) {
  GuardedPlace place;
  place.path = path;
  place.folder = folder;
  place.what = what;
  return place;
}

// Each output is given as a chain: the output path, then the folders above it. The cases show two
// rules. A guarded file matches only the first entry of the chain, compared without case or
// through sameEntry. A guarded folder matches the output or any folder in the chain. A folder that
// does not exist yet is still found through its existing ancestors.
TEST(OutputGuard, AnOutputAtOrBelowAGuardedPlaceIsFound) {
  const std::vector<GuardedPlace> guarded = {
      Place(L"C:\\Apps\\TPX.dat", false, L"tpx"),
      Place(L"C:\\Docs\\Shared", true, L"shared"),
      Place(L"C:\\Data\\Profiles", true, L"profiles"),
  };
  // What the platform would say are the same entries: a short name, a link and its target.
  const std::set<std::pair<std::wstring, std::wstring>> same = {
      {L"C:\\Other\\link.dat", L"C:\\Apps\\TPX.dat"},
      {L"C:\\Out\\Link", L"C:\\Docs\\Shared"},
  };
  // True only for the ordered pairs listed in `same`, and false for every other pair, even one
  // string given twice. So a match such as "c:\\APPS\\tpx.DAT" against "C:\\Apps\\TPX.dat" has to
  // come from FindGuardedPlace's own comparison without case.
  const SameEntryTest sameEntry = [&](const std::wstring& a, const std::wstring& b) {
    return same.count({a, b}) != 0;
  };
  // Each case names its situation, gives the chain, and gives the expected `what` of the place
  // found, or nullptr when the output is allowed.
  const struct {
    const char* what;
    std::vector<std::wstring> chain;  // the output, then the folders above it
    const wchar_t* found;             // what of the place found, or nullptr
  } cases[] = {
      {"the file, in another case", {L"c:\\APPS\\tpx.DAT", L"c:\\APPS", L"c:\\"}, L"tpx"},
      {"the file through another entry", {L"C:\\Other\\link.dat", L"C:\\Other", L"C:\\"}, L"tpx"},
      {"directly in a folder", {L"C:\\Docs\\Shared\\p.dat", L"C:\\Docs\\Shared", L"C:\\Docs"}, L"shared"},
      {"deep below a folder that does not exist yet",
       {L"C:\\Data\\Profiles\\a\\b\\w.exe", L"C:\\Data\\Profiles\\a\\b", L"C:\\Data\\Profiles\\a",
        L"C:\\Data\\Profiles", L"C:\\Data"},
       L"profiles"},
      {"below a link to the folder", {L"C:\\Out\\Link\\p.dat", L"C:\\Out\\Link", L"C:\\Out"}, L"shared"},
      {"the folder's own name", {L"C:\\Docs\\Shared", L"C:\\Docs"}, L"shared"},
      {"a folder named like a guarded file is not the file",
       {L"C:\\Apps\\TPX.dat\\p.dat", L"C:\\Apps\\TPX.dat", L"C:\\Apps"},
       nullptr},
      {"a neighbour whose name only begins like the folder",
       {L"C:\\Docs\\Shared2\\p.dat", L"C:\\Docs\\Shared2", L"C:\\Docs"},
       nullptr},
      {"the folder above a guarded folder", {L"C:\\Docs\\p.dat", L"C:\\Docs", L"C:\\"}, nullptr},
      {"no output at all", {}, nullptr},
  };
  // SCOPED_TRACE puts the case's name into any failure. Both sides become "none" when no place is
  // expected or found, so a wrong null shows up as a readable mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GuardedPlace* place = FindGuardedPlace(c.chain, guarded, sameEntry);
    EXPECT_EQ(place == nullptr ? "none" : Narrow(place->what), c.found == nullptr ? "none" : Narrow(c.found));
  }
}

// File places are described as being overwritten, and folder places as a folder the export reads
// or removes. The log message keeps the log's own spelling (tpx.dat) beside the place's path as
// guarded (TPX.dat).
TEST(OutputGuard, TheMessageNamesTheOutputAndThePlace) {
  EXPECT_EQ(
      GuardedOutputMessage(L"C:\\p\\TPX.dat", Place(L"C:\\p\\TPX.dat", false, L"the installation's TPX.dat")),
      L"The package cannot be written to C:\\p\\TPX.dat: it would overwrite the installation's TPX.dat "
      L"(C:\\p\\TPX.dat). Choose another place.");
  EXPECT_EQ(GuardedOutputMessage(L"C:\\d\\Profiles\\w.exe",
                                 Place(L"C:\\d\\Profiles", true, L"the profiles folder")),
            L"The package cannot be written to C:\\d\\Profiles\\w.exe: it would lie in the profiles folder "
            L"(C:\\d\\Profiles), which the export reads or removes. Choose another place.");
  EXPECT_EQ(
      GuardedLogMessage(L"C:\\p\\tpx.dat", Place(L"C:\\p\\TPX.dat", false, L"the installation's TPX.dat")),
      L"The log cannot be written to C:\\p\\tpx.dat: it would write into the installation's TPX.dat "
      L"(C:\\p\\TPX.dat). Choose another place.");
}

// A log is refused for the guarded places, for the package itself, and for a file in the package's
// folder whose name has the temporary form. The temporary name counts only beside the package,
// either directly or through a link to that folder; the same name in another folder is allowed.
TEST(OutputGuard, ALogMayWriteIntoNoGuardedPlaceNorThePackage) {
  const std::vector<GuardedPlace> guarded = {
      Place(L"C:\\Apps\\TPX.dat", false, L"tpx"),
      Place(L"C:\\Docs\\Shared", true, L"shared"),
  };
  // The package's own chain: its file, then its folders. Its first entry is the package and its
  // second is the folder that holds the temporary files.
  const std::vector<std::wstring> output = {L"C:\\Out\\pkg.exe", L"C:\\Out", L"C:\\"};
  const std::set<std::pair<std::wstring, std::wstring>> same = {
      {L"C:\\Other\\pkg.exe", L"C:\\Out\\pkg.exe"},
      {L"C:\\OutLink", L"C:\\Out"},
  };
  // The pairs say that C:\\Other\\pkg.exe is the package and that C:\\OutLink is the package's
  // folder.
  const SameEntryTest sameEntry = [&](const std::wstring& a, const std::wstring& b) {
    return same.count({a, b}) != 0;
  };
  const struct {
    const char* what;
    std::vector<std::wstring> log;  // the log, then the folders above it
    const wchar_t* found;           // what of the place found, or nullptr
  } cases[] = {
      {"a guarded file", {L"C:\\apps\\TPX.DAT", L"C:\\apps", L"C:\\"}, L"tpx"},
      {"in a guarded folder", {L"C:\\Docs\\Shared\\x.log", L"C:\\Docs\\Shared", L"C:\\Docs"}, L"shared"},
      {"the package, in another case", {L"c:\\out\\PKG.EXE", L"c:\\out", L"c:\\"}, L"the package"},
      {"the package through another entry", {L"C:\\Other\\pkg.exe", L"C:\\Other", L"C:\\"}, L"the package"},
      {"a name of the package's temporary form beside it",
       {L"C:\\Out\\CFG1A2B.TMP", L"C:\\Out", L"C:\\"},
       L"the package's temporary file"},
      {"such a name beside it through a link to its folder",
       {L"C:\\OutLink\\cfg7.tmp", L"C:\\OutLink", L"C:\\"},
       L"the package's temporary file"},
      {"such a name in another folder", {L"C:\\Logs\\cfg1A2B.tmp", L"C:\\Logs", L"C:\\"}, nullptr},
      {"another file beside the package", {L"C:\\Out\\pkg.log", L"C:\\Out", L"C:\\"}, nullptr},
      {"a file below a folder named like the package",
       {L"C:\\Out\\pkg.exe\\x.log", L"C:\\Out\\pkg.exe", L"C:\\Out"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // "the package" and "the package's temporary file" are not in `guarded`, so a conflict is
    // returned by value in an optional, not as a pointer into the list.
    const std::optional<GuardedPlace> place = FindLogConflict(c.log, output, guarded, sameEntry);
    EXPECT_EQ(place ? Narrow(place->what) : "none", c.found == nullptr ? "none" : Narrow(c.found));
  }
  // Without a package named, only the guarded places count.
  EXPECT_FALSE(FindLogConflict({L"C:\\Out\\pkg.exe", L"C:\\Out", L"C:\\"}, {}, guarded, sameEntry));
  // With an empty package chain, the log is checked against the guarded list alone, so TPX.dat is
  // still refused.
  EXPECT_TRUE(FindLogConflict({L"C:\\Apps\\TPX.dat", L"C:\\Apps", L"C:\\"}, {}, guarded, sameEntry));
}

// The accepted names are "cfg", then one to four hexadecimal digits, then ".tmp", in any case,
// with nothing before or after. The rejected names test each of these limits: no digits, five
// digits, a non-hex G, another prefix, a trailing extension and a leading character.
TEST(OutputGuard, ThePackagesTemporaryNamesAreTheirOwnForm) {
  for (const wchar_t* name : {L"cfg1.tmp", L"CFGFFFF.TMP", L"cfg0a9B.tmp"})
    EXPECT_TRUE(IsPackageTemporaryName(name));
  for (const wchar_t* name :
       {L"cfg.tmp", L"cfg12345.tmp", L"cfg12G.tmp", L"dp12.tmp", L"cfg12.tmp.log", L"xcfg1.tmp"})
    EXPECT_FALSE(IsPackageTemporaryName(name)) << Narrow(name);
}

// A folder with a long name and a file in it, below the temporary folder, gone afterwards.
class OutputGuardOnDisk : public ::testing::Test {
 protected:
  // The folder name is appended to the temporary folder with no separator, so that text is
  // expected to end in one. The name contains spaces and is long, so the platform gives it a short
  // spelling that differs from the long one.
  void SetUp() override {
    temp = fs::TempFolder().Text();
    ASSERT_FALSE(temp.empty());
    folder = temp + L"Guarded Settings Folder";
    file = folder + L"\\Config.dat";
    ASSERT_TRUE(fs::CreateFolders(fs::FolderPath(folder)));
    // CREATE_NEW fails when the file already exists, so an existing plain file at that path is
    // accepted as well.
    ASSERT_TRUE(fs::OutFile().Create(file, CREATE_NEW) || fs::KindOf(file) == fs::Kind::File);
  }
  // Removes the guarded folder together with its file, so each test starts from SetUp's state.
  void TearDown() override { fs::DeleteTree(fs::FolderPath(folder), true); }

  std::wstring temp, folder, file;
};

// Other spellings reach the disk here: case, "..", the short name, and folders below the guard
// that do not exist yet. Each output is checked once against the guarded file and once against the
// guarded folder.
TEST_F(OutputGuardOnDisk, OtherSpellingsOfAGuardedPlaceAreRefused) {
  wchar_t shortBuffer[MAX_PATH];
  // On success the call returns the length without the terminator. It returns 0 on failure and a
  // larger required size when the buffer is too small, hence the two assertions.
  DWORD n = GetShortPathNameW(folder.c_str(), shortBuffer, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, DWORD(MAX_PATH));
  const std::wstring shortFolder(shortBuffer, n);
  // Where short names are not made, the short spelling equals the long one, and the short-name
  // cases would prove nothing, so the test stops here.
  ASSERT_FALSE(text::EqualNoCase(shortFolder, folder)) << Narrow(shortFolder);

  // MakeGuardedPlace is used here rather than Place, because these places are real entries on
  // disk.
  const std::vector<GuardedPlace> guardFile = {MakeGuardedPlace(file, false, L"it")},
                                  guardFolder = {MakeGuardedPlace(folder, true, L"it")};
  const struct {
    std::wstring output;
    bool refusedAsFile;
    bool refusedBelowFolder;
  } cases[] = {
      {file, true, true},
      {folder + L"\\CONFIG.DAT", true, true},
      {folder + L"\\..\\Guarded Settings Folder\\config.dat", true, true},
      {shortFolder + L"\\Config.dat", true, true},
      {folder + L"\\new\\inner\\p.dat", false, true},
      {shortFolder + L"\\new\\p.dat", false, true},
      {temp + L"GUARDED SETTINGS FOLDER\\p.dat", false, true},
      {temp + L"Guarded Settings Folder2\\p.dat", false, false},
      {temp + L"Config.dat", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.output));
    // An empty message means the output is allowed; any text is the refusal.
    EXPECT_EQ(!RefuseGuardedOutput(c.output, guardFile).empty(), c.refusedAsFile);
    EXPECT_EQ(!RefuseGuardedOutput(c.output, guardFolder).empty(), c.refusedBelowFolder);
  }
  // A guarded place given by its short name guards its long spelling as well.
  EXPECT_FALSE(
      RefuseGuardedOutput(file, {MakeGuardedPlace(shortFolder + L"\\Config.dat", false, L"it")}).empty());
}

}  // namespace
