// Which outputs the export refuses: the decision on plain values, then the platform's view
// of other spellings of one place.
#include "outputguard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "paths.h"
#include "text.h"

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

PlaceId Id(const std::wstring& key, uint64_t file = 0) {
  PlaceId id;
  id.key = key;
  id.exists = file != 0;
  id.volume = file != 0 ? 7 : 0;
  id.file = file;
  return id;
}

GuardedPlace Place(const std::wstring& key, uint64_t file, bool folder, const std::wstring& what) {
  GuardedPlace place;
  place.id = Id(key, file);
  place.folder = folder;
  place.path = key;
  place.what = what;
  return place;
}

TEST(OutputGuard, AnOutputAtOrBelowAGuardedPlaceIsFound) {
  const std::vector<GuardedPlace> guarded = {
      Place(L"c:\\apps\\tpx.dat", 11, false, L"tpx"),
      Place(L"c:\\apps\\config.dat", 0, false, L"missing file"),
      Place(L"c:\\docs\\shared", 20, true, L"shared"),
      Place(L"c:\\temp\\opsetting", 0, true, L"missing folder"),
  };
  const struct {
    const char* what;
    std::vector<PlaceId> chain;  // the output, then the folders above it
    const wchar_t* found;        // what of the place found, or nullptr
  } cases[] = {
      {"the file by its key", {Id(L"c:\\apps\\tpx.dat", 11), Id(L"c:\\apps", 10), Id(L"c:", 1)}, L"tpx"},
      {"the file by its identity alone (a short name, a link)",
       {Id(L"c:\\other\\link.dat", 11), Id(L"c:\\other", 30), Id(L"c:", 1)},
       L"tpx"},
      {"a file that does not exist yet, by its key",
       {Id(L"c:\\apps\\config.dat"), Id(L"c:\\apps", 10)},
       L"missing file"},
      {"directly in a folder", {Id(L"c:\\docs\\shared\\p.dat"), Id(L"c:\\docs\\shared", 20)}, L"shared"},
      {"deep below a folder, through missing folders",
       {Id(L"c:\\docs\\shared\\a\\b\\p.dat"), Id(L"c:\\docs\\shared\\a\\b"), Id(L"c:\\docs\\shared\\a"),
        Id(L"c:\\docs\\shared", 20), Id(L"c:\\docs", 2)},
       L"shared"},
      {"below a link to the folder, by identity",
       {Id(L"c:\\out\\link\\p.dat"), Id(L"c:\\out\\link", 20), Id(L"c:\\out", 3)},
       L"shared"},
      {"below a folder that does not exist yet, by its key",
       {Id(L"c:\\temp\\opsetting\\w.exe"), Id(L"c:\\temp\\opsetting"), Id(L"c:\\temp", 4)},
       L"missing folder"},
      {"the folder's own name", {Id(L"c:\\docs\\shared", 20), Id(L"c:\\docs", 2)}, L"shared"},
      {"a folder named like a guarded file is not the file",
       {Id(L"c:\\apps\\tpx.dat\\p.dat"), Id(L"c:\\apps\\tpx.dat", 11), Id(L"c:\\apps", 10)},
       nullptr},
      {"a neighbour whose name only begins like the folder",
       {Id(L"c:\\docs\\shared2\\p.dat"), Id(L"c:\\docs\\shared2", 21), Id(L"c:\\docs", 2)},
       nullptr},
      {"the folder above a guarded folder",
       {Id(L"c:\\docs\\p.dat"), Id(L"c:\\docs", 2), Id(L"c:", 1)},
       nullptr},
      {"places that do not exist are not one place", {Id(L"c:\\new\\p.dat"), Id(L"c:\\new")}, nullptr},
      {"no output at all", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GuardedPlace* place = FindGuardedPlace(c.chain, guarded);
    EXPECT_EQ(place == nullptr ? "none" : Narrow(place->what), c.found == nullptr ? "none" : Narrow(c.found));
  }
}

TEST(OutputGuard, TheMessageNamesTheOutputAndThePlace) {
  EXPECT_EQ(GuardedOutputMessage(L"C:\\p\\TPX.dat",
                                 Place(L"C:\\p\\TPX.dat", 1, false, L"the installation's TPX.dat")),
            L"The package cannot be written to C:\\p\\TPX.dat: it would overwrite the installation's TPX.dat "
            L"(C:\\p\\TPX.dat). Choose another place.");
  EXPECT_EQ(GuardedOutputMessage(L"C:\\t\\OPSetting\\w.exe",
                                 Place(L"C:\\t\\OPSetting", 1, true, L"the export's working folder")),
            L"The package cannot be written to C:\\t\\OPSetting\\w.exe: it would lie in the export's working "
            L"folder (C:\\t\\OPSetting), which the export reads or removes. Choose another place.");
}

// A folder with a long name and a file in it, below the temporary folder, gone afterwards.
class OutputGuardOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    GetTempFolder(temp);
    ASSERT_FALSE(temp.empty());
    folder = temp + L"Guarded Settings Folder";
    file = folder + L"\\Config.dat";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  void TearDown() override {
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
  }

  std::vector<GuardedPlace> Guard(const std::wstring& path, bool isFolder) {
    GuardedPlace place;
    place.id = IdentifyPlace(path);
    place.folder = isFolder;
    place.path = path;
    place.what = L"it";
    return {place};
  }

  std::wstring temp, folder, file;
};

TEST_F(OutputGuardOnDisk, OtherSpellingsOfAGuardedPlaceAreRefused) {
  wchar_t shortBuffer[MAX_PATH];
  DWORD n = GetShortPathNameW(folder.c_str(), shortBuffer, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, DWORD(MAX_PATH));
  const std::wstring shortFolder(shortBuffer, n);
  ASSERT_NE(text::FoldNoCase(shortFolder), text::FoldNoCase(folder)) << Narrow(shortFolder);

  const std::vector<GuardedPlace> guardFile = Guard(file, false), guardFolder = Guard(folder, true);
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
    EXPECT_EQ(!RefuseGuardedOutput(c.output, guardFile).empty(), c.refusedAsFile);
    EXPECT_EQ(!RefuseGuardedOutput(c.output, guardFolder).empty(), c.refusedBelowFolder);
  }
  // A guarded place given by its short name guards its long spelling as well.
  EXPECT_FALSE(RefuseGuardedOutput(file, Guard(shortFolder + L"\\Config.dat", false)).empty());
}

}  // namespace
