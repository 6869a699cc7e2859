// Settings files are never lost: a save replaces the file only once complete, and says
// when it failed (what a failed save leaves is tested with the other writers in files_test.cpp).
#include <gtest/gtest.h>

#include "scriptfile.h"
#include "tempfolder.h"

TEST(ScriptFileSave, ReplacingKeepsTheTargetsAttributes) {
  TempFolder dir;
  const std::wstring path = dir / L"Config.dat";
  WriteBytes(path, "\xEF\xBB\xBF[S]\r\nk = old\r\n");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  EXPECT_TRUE(file.SetValue(L"k", L"new", false, L"S"));
  EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[S]\r\nk = new\r\n");
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(dir.Files().size(), 1u);
}

TEST(ScriptFileSave, FailuresAreReported) {
  CDPXScriptFile pathless;
  EXPECT_FALSE(pathless.SetValue(L"k", L"v", false, L"S"));
  EXPECT_EQ(pathless.items.GetCount(), 2);  // changed in memory all the same
  EXPECT_FALSE(pathless.SetInt(L"n", 1, false, L"S"));
  EXPECT_FALSE(pathless.SetBool(L"b", true, false, L"S"));
}

TEST(ScriptFileSave, DeferredSaveWritesWhatOneSavePerKeyWrites) {
  // Blank end lines are dropped by each save, which moves later insertions: the
  // deferred merge must see the same items at each step.
  const std::string start = "\n; head\n[A]\nk = 1\n\n\n";
  struct Change {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } changes[] = {{L"A", L"k", L"2"}, {L"B", L"x", L"1"}, {L"a", L"m", L"3"}, {L"B", L"y", L""}};
  TempFolder dir;
  const std::wstring eager = dir / L"eager.dat", deferred = dir / L"deferred.dat";
  WriteBytes(eager, start);
  WriteBytes(deferred, start);

  CDPXScriptFile one;
  ASSERT_TRUE(one.LoadFile(eager.c_str()));
  for (const Change& c : changes) EXPECT_TRUE(one.SetValue(c.key, c.value, false, c.section));

  CDPXScriptFile merged;
  ASSERT_TRUE(merged.LoadFile(deferred.c_str()));
  merged.BeginDeferredSave();
  for (const Change& c : changes) EXPECT_TRUE(merged.SetValue(c.key, c.value, false, c.section));
  EXPECT_EQ(ReadBytes(deferred), start);  // nothing written yet
  EXPECT_TRUE(merged.EndDeferredSave());

  EXPECT_EQ(ReadBytes(deferred), ReadBytes(eager));
  EXPECT_EQ(ReadBytes(eager), "\xEF\xBB\xBF; head\r\n[A]\r\nk = 2\r\nm = 3\r\n[B]\r\nx = 1\r\ny = \r\n");
}

TEST(ScriptFileSave, DeferredSaveReportsItsResult) {
  TempFolder dir;
  CDPXScriptFile file;
  file.BeginDeferredSave();
  EXPECT_TRUE(file.SetValue(L"k", L"v", false, L"S"));  // nothing written yet
  EXPECT_FALSE(file.EndDeferredSave());                 // no path: the save fails

  file.fileName = dir / L"d.dat";
  file.BeginDeferredSave();
  EXPECT_TRUE(file.EndDeferredSave());  // no change: nothing to write
  EXPECT_TRUE(dir.Files().empty());
  file.BeginDeferredSave();
  file.SetValue(L"k", L"w", false, L"S");
  EXPECT_TRUE(file.EndDeferredSave());
  EXPECT_EQ(ReadBytes(file.fileName), "\xEF\xBB\xBF[S]\r\nk = w\r\n");
}
