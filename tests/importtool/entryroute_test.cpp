// Where an import sends each entry: a table of folders, names and what the import has seen.
#include "entryroute.h"

#include <gtest/gtest.h>

#include <vector>

#include "entrynames.h"

TEST(EntryRoute, EveryEntryGoesWhereItsFolderAndNameSay) {
  using R = EntryRoute;
  struct Case {
    size_t index;
    const wchar_t* folder;
    const wchar_t* name;
    bool machineHasOrderFile;
    EntryRoute route;
  } cases[] = {
      {0, L"", L"config.dat", false, R::Configuration},
      {0, L"", L"Config.DAT", false, R::Configuration},
      {0, L"", L"commands.info", false, R::Refused},
      {0, L"vsc\\profiles\\", L"scan.profile", false, R::Refused},
      {1, L"", L"commands.info", false, R::SettingsFile},
      {1, L"Button01\\", L"command.info", false, R::SettingsFile},
      {1, L"", L"config.dat", false, R::SettingsFile},  // only the first entry is the configuration
      {1, L"Profiles\\", L"scan.profile", false, R::SettingsFile},  // the driver's folder is lower case
      {1, L"vsc\\profiles\\", L"scan.profile", false, R::ProfileFile},
      {1, L"vsc\\", L"profiles.txt", false, R::ProfileFile},
      {1, L"vsc\\profiles\\", L"scan.xml", false, R::ProfileFile},
      {1, L"vsc\\profiles\\ui\\", L"profileorder.xml", false, R::OrderFile},
      {1, L"vsc\\profiles\\ui\\", L"ProfileOrder.XML", true, R::OrderFileKept},
      {1, L"", L"profileorder.xml", true, R::OrderFileKept},  // outside a profile folder too
      // Short names of the order file, as Windows and Wine make them.
      {1, L"vsc\\profiles\\", L"PROFIL~1.XML", true, R::OrderFileKept},
      {1, L"vsc\\profiles\\", L"prof~1cl.xml", true, R::OrderFileKept},
      {1, L"vsc\\profiles\\", L"PROFIL~1.XML", false, R::OrderFile},
      // Other short names are what they say they are.
      {1, L"vsc\\profiles\\", L"SCANPR~1.XML", true, R::ProfileFile},
      {1, L"vsc\\profiles\\", L"PROFIL~1.PRO", true, R::ProfileFile},
      {1, L"vsc\\profiles\\", L"profileorder.xml.bak", true, R::ProfileFile},
      {1, L"", L"PROFIL~1.XMLX", true, R::SettingsFile},
  };
  for (const auto& c : cases) {
    EntrySituation situation;
    situation.index = c.index;
    situation.machineHasOrderFile = c.machineHasOrderFile;
    EXPECT_EQ(int(c.route), int(RouteEntry(c.folder, c.name, situation))) << c.index << L" " << c.folder << c.name;
  }
}

// Each entry's place is worked out once, from its route, the folders and its own folder and name.
TEST(EntryRoute, EveryRouteHasOneTarget) {
  using R = EntryRoute;
  const EntryFolders folders{L"C:\\Docs\\Onepress\\s220\\specified settings", L"C:\\Data\\"};
  struct Case {
    EntryRoute route;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* target;
  } cases[] = {
      {R::SettingsFile, L"", L"commands.info", L"C:\\Docs\\Onepress\\s220\\specified settings\\commands.info"},
      {R::SettingsFile, L"Button01\\", L"command.info",
       L"C:\\Docs\\Onepress\\s220\\specified settings\\Button01\\command.info"},
      {R::ProfileFile, L"vsc\\profiles\\", L"scan.profile", L"C:\\Data\\vsc\\profiles\\scan.profile"},
      {R::OrderFile, L"vsc\\profiles\\ui\\", L"profileorder.xml", L"C:\\Data\\vsc\\profiles\\ui\\profileorder.xml"},
      // The routes that write no file of the entry's own have none.
      {R::Configuration, L"", L"Config.dat", L""},
      {R::OrderFileKept, L"vsc\\profiles\\ui\\", L"profileorder.xml", L""},
      {R::Refused, L"", L"a.txt", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.target, EntryTarget(c.route, folders, c.folder, c.name)) << int(c.route);
  // Without a folder to land in, an entry has no place at all (never the current folder).
  EXPECT_EQ(L"", EntryTarget(R::SettingsFile, EntryFolders{L"", L"C:\\Data\\"}, L"", L"a.txt"));
}

// Each place in the button settings folder belongs to one entry: the platform's names ignore case,
// so two names that differ only in case, or a file and a folder of one name, are refused.
TEST(EntryNames, EachPlaceInTheSettingsFolderIsOneEntrys) {
  struct Case {
    const wchar_t* folder;  // in EntryFolderForm
    const wchar_t* name;
    bool taken;
    std::vector<std::wstring> newFolders;
  } cases[] = {
      {L"", L"commands.info", true, {}},
      {L"Button01\\", L"command.info", true, {L"Button01\\"}},
      {L"BUTTON01\\", L"naming.dat", true, {}},
      {L"Button01\\Sub\\", L"x", true, {L"Button01\\Sub\\"}},
      {L"a\\b\\", L"c", true, {L"a\\", L"a\\b\\"}},
      {L"", L"commands.info", false, {}},
      {L"", L"COMMANDS.INFO", false, {}},
      {L"", L"button01", false, {}},                   // a file where a folder is
      {L"Button01\\command.info\\", L"x", false, {}},  // a folder where a file is
      {L"Button01\\SUB\\X\\", L"y", false, {}},        // below a file
      {L"a\\", L"B", false, {}},
  };
  CSettingsPlaces places;
  for (const auto& c : cases) {
    std::vector<std::wstring> made;
    EXPECT_EQ(c.taken, places.Take(c.folder, c.name, made)) << c.folder << c.name;
    EXPECT_EQ(c.newFolders, made) << c.folder << c.name;
  }
  EXPECT_TRUE(places.HasFolder(L"A\\B\\"));
  EXPECT_TRUE(places.HasFile(L"button01\\COMMAND.INFO"));
  EXPECT_FALSE(places.HasFile(L"Button01"));
  // A refused entry takes nothing.
  EXPECT_FALSE(places.HasFolder(L"Button01\\command.info\\"));
  EXPECT_FALSE(places.HasFolder(L"Button01\\SUB\\X\\"));
}
