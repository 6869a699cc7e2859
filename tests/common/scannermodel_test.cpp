// The scanner model table: its shape, its defaults and its two lookups.
#include "scannermodel.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>

namespace {

// Accepts only the bare 36-character form, with a dash at each of indexes 8, 13, 18 and 23 and an
// upper-case hex digit everywhere else; "00000000-0000-0000-0000-0000000000A1" passes, while the
// same text with a lower-case "a" or wrapped in braces fails.
bool IsUpperCaseGuid(const std::wstring& guid) {
  if (guid.size() != 36) return false;
  for (size_t i = 0; i < guid.size(); ++i) {
    const wchar_t c = guid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != L'-') return false;
    } else if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

// Compares all five fields one by one, so two rows count as equal only when the key, name,
// application, folder and layout flag all match.
bool SameValues(const ScannerModelRow& a, const ScannerModelRow& b) {
  return a.modelKey == b.modelKey && a.modelName == b.modelName && a.applicationName == b.applicationName &&
         a.driverFolder == b.driverFolder && a.olderProfileLayout == b.olderProfileLayout;
}

// Rebuilds the folder AddRow gives an Onepress row that names none; for name "zz1" with the older
// layout this is "vsc_norvik\\vsc_zz1\\twain", and without it the "\\twain" part is dropped.
std::wstring DefaultDriverFolder(const ScannerModelRow& row) {
  return L"vsc_norvik\\vsc_" + row.modelName + (row.olderProfileLayout ? L"\\twain" : L"");
}

// The all-empty, layout-zero row that GetByKey hands back for a key it does not know.
bool IsEmptyRow(const ScannerModelRow& row) {
  return row.modelKey.empty() && row.modelName.empty() && row.applicationName.empty() &&
         row.driverFolder.empty() && row.olderProfileLayout == 0;
}

}  // namespace

TEST(ScannerModel, GlobalRegistryIsOwnedBySharedPointer) {
  // The global pointer must be the very object the shared owner holds, and the table it points to
  // must be filled.
  ASSERT_NE(g_scannerModel, nullptr);
  EXPECT_EQ(g_scannerModel, g_scannerModelOwner.get());
  EXPECT_FALSE(g_scannerModel->RowsByGuid().empty());
}

TEST(ScannerModel, TableHasTheRequiredShape) {
  const CScannerModel table;
  const auto& byGuid = table.RowsByGuid();
  EXPECT_EQ(byGuid.size(), 25u);

  std::map<std::wstring, std::vector<ScannerModelRow>> rowsPerKey;
  int onepress = 0, other = 0, older = 0, olderDefaultFolder = 0, olderExplicitOnepress = 0;
  int explicitOnepressFolder = 0, alternativeKeys = 0;
  std::set<std::wstring> otherApplications;
  // Each row must have an upper-case GUID, a non-empty key of at most 7 characters, a name and a
  // folder, and each one is counted by kind.
  for (const auto& [guid, row] : byGuid) {
    EXPECT_TRUE(IsUpperCaseGuid(guid)) << guid;
    EXPECT_FALSE(row.modelKey.empty());
    EXPECT_LE(row.modelKey.size(), 7u) << row.modelKey;
    EXPECT_FALSE(row.modelName.empty());
    EXPECT_FALSE(row.driverFolder.empty());
    rowsPerKey[row.modelKey].push_back(row);
    // A key that differs from the name is an alternative key, given as AddRow's last argument.
    if (row.modelKey != row.modelName) ++alternativeKeys;
    if (row.olderProfileLayout) ++older;
    if (row.applicationName == L"Onepress") {
      ++onepress;
      // A folder equal to the rebuilt default was left out when the row was added; any other
      // folder was given explicitly.
      const bool defaulted = row.driverFolder == DefaultDriverFolder(row);
      if (!defaulted) ++explicitOnepressFolder;
      if (row.olderProfileLayout && defaulted) ++olderDefaultFolder;
      if (row.olderProfileLayout && !defaulted) ++olderExplicitOnepress;
    } else {
      ++other;
      otherApplications.insert(row.applicationName);
      // Rows of the other application are expected to use the older layout every time.
      EXPECT_NE(row.olderProfileLayout, 0) << row.modelName;
    }
  }
  EXPECT_EQ(onepress, 22);
  EXPECT_EQ(other, 3);
  EXPECT_EQ(otherApplications.size(), 1u);
  // The 8 older rows split as 4 Onepress rows with the default folder, 1 Onepress row with its own
  // folder and the 3 other-application rows: 4 + 1 + 3 = 8.
  EXPECT_EQ(older, 8);
  EXPECT_EQ(olderDefaultFolder, 4);
  EXPECT_EQ(olderExplicitOnepress, 1);
  EXPECT_EQ(explicitOnepressFolder, 4);
  EXPECT_EQ(alternativeKeys, 3);

  // Keys shared by two device types must give identical rows.
  EXPECT_EQ(rowsPerKey.size(), 22u);
  // 25 GUIDs over 22 distinct keys leaves 3 keys that are each shared by two GUIDs, which the loop
  // below confirms.
  EXPECT_EQ(table.RowsByKey().size(), 22u);
  int sharedKeys = 0;
  for (const auto& [key, rows] : rowsPerKey) {
    EXPECT_LE(rows.size(), 2u) << key;
    if (rows.size() == 2) {
      ++sharedKeys;
      EXPECT_TRUE(SameValues(rows[0], rows[1])) << key;
    }
    // The key lookup must hold the same values as the rows grouped here; because each pair is
    // identical, the last row stands for both.
    EXPECT_TRUE(SameValues(table.RowsByKey().at(key), rows.back())) << key;
  }
  EXPECT_EQ(sharedKeys, 3);
}

TEST(ScannerModel, TableHoldsTwentyButtonModels) {
  const CScannerModel table;
  bool exactName = false, longerName = false;
  for (const auto& [key, row] : table.RowsByKey()) {
    // A name holding "t40" or "t50" marks a twenty-button model; the table must have one named
    // exactly so and one with a longer name.
    const bool twentyButtons =
        row.modelName.find(L"t40") != std::wstring::npos || row.modelName.find(L"t50") != std::wstring::npos;
    if (!twentyButtons) continue;
    if (row.modelName == L"t40" || row.modelName == L"t50")
      exactName = true;
    else
      longerName = true;
  }
  EXPECT_TRUE(exactName);
  EXPECT_TRUE(longerName);
}

TEST(ScannerModel, AddRowDefaultsDriverFolderByLayout) {
  CScannerModel table;
  // Arguments: GUID, name, layout flag, then an optional folder and an optional key; a missing or
  // empty folder gets the default, and a missing key means the name is the key.
  table.AddRow(L"00000000-0000-0000-0000-0000000000A1", L"zz1", 1);
  table.AddRow(L"00000000-0000-0000-0000-0000000000A2", L"zz2", 0);
  table.AddRow(L"00000000-0000-0000-0000-0000000000A3", L"zz3", 1, L"");
  table.AddRow(L"00000000-0000-0000-0000-0000000000A4", L"zz4long", 0, L"own\\folder", L"zz4");
  // The other-application form takes the application and folder before the layout flag and the
  // key, as the expected rows below show.
  table.AddOtherApplicationRow(L"00000000-0000-0000-0000-0000000000A5", L"zz5", L"Other", L"", 1, L"k5");

  struct Case {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* application;
    const wchar_t* folder;
    int32_t older;
  } cases[] = {
      {L"zz1", L"zz1", L"Onepress", L"vsc_norvik\\vsc_zz1\\twain", 1},
      {L"zz2", L"zz2", L"Onepress", L"vsc_norvik\\vsc_zz2", 0},
      {L"zz3", L"zz3", L"Onepress", L"vsc_norvik\\vsc_zz3\\twain", 1},
      {L"zz4", L"zz4long", L"Onepress", L"own\\folder", 0},
      {L"k5", L"zz5", L"Other", L"", 1},  // no default folder for another application
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(table.HasKey(c.key)) << c.key;
    const ScannerModelRow row = table.GetByKey(c.key);
    EXPECT_EQ(row.modelKey, c.key);
    EXPECT_EQ(row.modelName, c.name);
    EXPECT_EQ(row.applicationName, c.application);
    EXPECT_EQ(row.driverFolder, c.folder) << c.key;
    EXPECT_EQ(row.olderProfileLayout, c.older);
  }
  EXPECT_FALSE(table.HasKey(L"zz4long"));  // an alternative key replaces the name as key
}

TEST(ScannerModel, FindByGuidMatchesExactly) {
  const CScannerModel table;
  // Takes the first stored GUID and lower-cases it; the assertion guarantees it holds hex letters,
  // so the lower-case copy is a different string.
  const std::wstring guid = table.RowsByGuid().begin()->first;
  std::wstring lower = guid;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  ASSERT_NE(lower, guid);

  // The row is pre-filled so the test can show that a failed lookup leaves the output alone.
  ScannerModelRow row;
  row.modelKey = L"untouched";
  EXPECT_FALSE(table.FindByGuid(lower, row));
  EXPECT_FALSE(table.FindByGuid(L"{" + guid + L"}", row));
  EXPECT_FALSE(table.FindByGuid(L"", row));
  EXPECT_EQ(row.modelKey, L"untouched");
  // Failed lookups add nothing to the GUID table.
  EXPECT_EQ(table.RowsByGuid().size(), 25u);

  ASSERT_TRUE(table.FindByGuid(guid, row));
  EXPECT_TRUE(SameValues(row, table.RowsByGuid().at(guid)));
}

TEST(ScannerModel, GetByKeyAddsOneEmptyRowForAnUnknownKey) {
  CScannerModel table;
  const size_t before = table.RowsByKey().size();
  EXPECT_FALSE(table.HasKey(L"nokey"));
  // The first lookup of an unknown key inserts one empty row; the second finds that row again
  // instead of adding another.
  EXPECT_TRUE(IsEmptyRow(table.GetByKey(L"nokey")));
  EXPECT_EQ(table.RowsByKey().size(), before + 1);
  EXPECT_TRUE(IsEmptyRow(table.GetByKey(L"nokey")));
  EXPECT_EQ(table.RowsByKey().size(), before + 1);
  EXPECT_EQ(table.RowsByGuid().size(), 25u);
  // The placeholder does not make the key known to the import tool's check.
  EXPECT_FALSE(table.HasKey(L"nokey"));
  // HasKey reports false even though RowsByKey now has an entry for the key.
  EXPECT_FALSE(table.HasKey(L""));
  // Keys compare exactly.
  const std::wstring known = table.RowsByGuid().begin()->second.modelKey;
  EXPECT_TRUE(table.HasKey(known));
  std::wstring upper = known;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  EXPECT_FALSE(table.HasKey(upper));
}

TEST(ScannerModel, LaterRowWinsTheSharedKey) {
  CScannerModel table;
  // A null folder gets the default, and both rows claim the alternative key "dup".
  table.AddRow(L"00000000-0000-0000-0000-0000000000B1", L"first", 0, nullptr, L"dup");
  table.AddRow(L"00000000-0000-0000-0000-0000000000B2", L"second", 1, nullptr, L"dup");
  ScannerModelRow a, b;
  ASSERT_TRUE(table.FindByGuid(L"00000000-0000-0000-0000-0000000000B1", a));
  ASSERT_TRUE(table.FindByGuid(L"00000000-0000-0000-0000-0000000000B2", b));
  EXPECT_EQ(a.modelName, L"first");
  EXPECT_EQ(b.modelName, L"second");
  // The GUID lookup still tells the two rows apart, but the key lookup gives the row added last.
  EXPECT_EQ(table.GetByKey(L"dup").modelName, L"second");
}
