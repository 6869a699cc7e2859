// The change journal: what a failed import has changed is put back byte for byte.
#include "changejournal.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <set>

#include "filesystem.h"
#include "handle.h"
#include "installation.h"
#include "machinefolder.h"
#include "paths.h"

namespace {

std::set<std::wstring> g_existing;
bool InExisting(const std::wstring& folder) { return g_existing.count(folder) != 0; }

}  // namespace

TEST(ChangeJournal, OutermostMissingFolder) {
  g_existing = {L"C:\\", L"C:\\a\\"};
  struct Case {
    const wchar_t* folder;
    const wchar_t* missing;
  } cases[] = {
      {L"C:\\a\\b\\c\\", L"C:\\a\\b\\"},
      {L" C:\\a\\b ", L"C:\\a\\b\\"},
      {L"C:\\a\\", L""},
      {L"C:\\", L""},
      {L"D:\\x\\y\\", L"D:\\"},
      {L"x\\y\\", L"x\\"},
      {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.missing, journal::OutermostMissingFolder(c.folder, InExisting)) << c.folder;
}

TEST(ChangeJournal, RestoreAllPutsTheMachineBack) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  testsupport::WriteFileBytes(m / L"changed.dat", "before");
  testsupport::WriteFileBytes(m / L"readonly.dat", "locked");
  SetFileAttributesW((m / L"readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY);
  testsupport::WriteFileBytes(m / L"tree\\one.txt", "1");
  testsupport::WriteFileBytes(m / L"tree\\sub\\two.txt", "2");
  testsupport::WriteFileBytes(m / L"tree\\sub\\ro.txt", "3");
  SetFileAttributesW((m / L"tree\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  const auto before = testsupport::ListTree(m.Path());

  CChangeJournal journal;
  ASSERT_TRUE(journal.Keep(m / L"changed.dat"));
  testsupport::WriteFileBytes(m / L"changed.dat", "after, and longer");
  ASSERT_TRUE(journal.Keep(m / L"changed.dat"));  // a second keep must not take the changed file
  testsupport::WriteFileBytes(m / L"changed.dat", "after again");
  ASSERT_TRUE(journal.Keep(m / L"readonly.dat"));
  EXPECT_FALSE(DeleteFileW((m / L"readonly.dat").c_str()));  // the change fails; the file stays

  ASSERT_TRUE(journal.KeepTree(m / L"tree"));
  DeleteTree((m / L"tree").c_str());  // leaves the read-only file
  ASSERT_TRUE(journal.Keep(m / L"tree\\new.txt"));
  testsupport::WriteFileBytes(m / L"tree\\new.txt", "new");

  ASSERT_TRUE(journal.Keep(m / L"new\\deep\\file.txt"));
  testsupport::WriteFileBytes(m / L"new\\deep\\file.txt", "x");
  ASSERT_TRUE(journal.KeepFolder(m / L"made\\a\\b"));
  CreateDirectoryTree(m / L"made\\a\\b", true);
  ASSERT_NE(before, testsupport::ListTree(m.Path()));

  std::wstring store = journal.StoreFolder();
  ASSERT_TRUE(IsFolder(store));
  EXPECT_TRUE(journal.RestoreAll());
  EXPECT_EQ("", testsupport::Difference(before, testsupport::ListTree(m.Path())));
  journal.Discard();
  EXPECT_FALSE(IsFolder(store));
}

TEST(ChangeJournal, DiscardKeepsTheChangesAndRemovesTheCopies) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  testsupport::WriteFileBytes(m / L"a.dat", "old");
  testsupport::WriteFileBytes(m / L"ro.dat", "ro");
  SetFileAttributesW((m / L"ro.dat").c_str(), FILE_ATTRIBUTE_READONLY);
  std::wstring first, second;
  {
    CChangeJournal journal;
    ASSERT_TRUE(journal.Keep(m / L"a.dat"));
    ASSERT_TRUE(journal.Keep(m / L"ro.dat"));  // its copy is read-only too
    testsupport::WriteFileBytes(m / L"a.dat", "new");
    first = journal.StoreFolder();
    journal.Discard();
    EXPECT_FALSE(IsFolder(first));
    EXPECT_EQ("new", BytesOf(m / L"a.dat"));

    ASSERT_TRUE(journal.Keep(m / L"a.dat"));
    second = journal.StoreFolder();
    ASSERT_TRUE(IsFolder(second));
  }
  EXPECT_FALSE(IsFolder(second));  // the destructor discards too
  EXPECT_NE(first, second);        // never a folder used before
  std::wstring temp;
  GetTempFolder(temp);
  EXPECT_EQ(temp, second.substr(0, temp.size()));
}

TEST(ChangeJournal, FileThatCannotBeReadCannotBeKept) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  testsupport::WriteFileBytes(m / L"held.dat", "held");
  HANDLE held = CreateFileW((m / L"held.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  CChangeJournal journal;
  EXPECT_FALSE(journal.Keep(m / L"held.dat"));
  // A folder with a held file in it may move aside (Wine lets it), but it could not go later:
  // the import must not count as complete, and putting back brings it back whole.
  if (journal.KeepTree(m.Path())) {
    EXPECT_FALSE(journal.RemovableWhenComplete());
  }
  EXPECT_TRUE(journal.RestoreAll());
  CloseHandle(held);
  EXPECT_EQ("held", BytesOf(m / L"held.dat"));
}

TEST(ChangeJournal, FileKeptUnderAnotherSpellingIsNotKeptAgain) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  testsupport::WriteFileBytes(m / L"Held.dat", "held");
  CChangeJournal journal;
  ASSERT_TRUE(journal.Keep(m / L"Held.dat"));
  // Held without sharing, the file could not be copied a second time.
  HANDLE held = CreateFileW((m / L"Held.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  std::wstring upper = m / L"Held.dat";
  for (auto& c : upper) c = wchar_t(std::towupper(c));
  EXPECT_TRUE(journal.Keep(upper));
  EXPECT_TRUE(journal.Keep(m / L"held.DAT"));
  CloseHandle(held);
}

// A restore that cannot complete keeps every copy it could not put back, on disk with its
// manifest; a later attempt (the next import's start) puts the rest back and removes all.
TEST(ChangeJournal, IncompleteRestoreKeepsWhatItCouldNotPutBackForTheNextAttempt) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  CMachineFolder home(GetCommonAppDataFolder() + L"journal home\\");
  testsupport::WriteFileBytes(m / L"a.dat", "a before");
  testsupport::WriteFileBytes(m / L"b.dat", "b before");
  testsupport::WriteFileBytes(m / L"tree\\one.txt", "1");
  const auto before = testsupport::ListTree(m.Path());
  std::wstring kept;
  {
    CChangeJournal journal;
    journal.SetHome(fs::FolderPath(home.Path()));
    ASSERT_TRUE(journal.Keep(m / L"a.dat"));
    ASSERT_TRUE(journal.Keep(m / L"b.dat"));
    ASSERT_TRUE(journal.KeepTree(m / L"tree"));
    ASSERT_TRUE(journal.Keep(m / L"new.dat"));
    testsupport::WriteFileBytes(m / L"a.dat", "a after");
    testsupport::WriteFileBytes(m / L"b.dat", "b after");
    testsupport::WriteFileBytes(m / L"tree\\two.txt", "2");
    testsupport::WriteFileBytes(m / L"new.dat", "new");
    // Another program holds b.dat: it cannot be written back now.
    CScopedHandle held(
        CreateFileW((m / L"b.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    EXPECT_FALSE(journal.RestoreAll());
    kept = journal.StoreFolder();
    journal.Abandon();
    EXPECT_EQ("a before", BytesOf(m / L"a.dat"));
    EXPECT_EQ("<missing>", BytesOf(m / L"new.dat"));
    EXPECT_EQ("<missing>", BytesOf(m / L"tree\\two.txt"));
    EXPECT_EQ("b after", BytesOf(m / L"b.dat"));
    // The copy of b.dat is still there, where the message says.
    EXPECT_EQ(home.Path(), kept);
    EXPECT_EQ(1u, fs::CountFiles(fs::FolderPath(kept + L"kept")));
    // While it is held, a next attempt fails too and keeps the copy.
    EXPECT_FALSE(CChangeJournal::Recover(fs::FolderPath(kept)));
    EXPECT_EQ(1u, fs::CountFiles(fs::FolderPath(kept + L"kept")));
  }
  EXPECT_TRUE(CChangeJournal::Recover(fs::FolderPath(kept)));
  EXPECT_EQ("", testsupport::Difference(before, testsupport::ListTree(m.Path())));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(kept));
}

// A journal whose manifest was cut short while its first line was written, or that has none at
// all, belongs to an import that changed nothing yet: it is removed as leftovers.
TEST(ChangeJournal, AJournalWithoutWholeNotesIsRemovedAsLeftovers) {
  for (const std::string& manifest : {std::string(), std::string("cfgunpack chan"), std::string("-")}) {
    CMachineFolder home(GetCommonAppDataFolder() + L"journal home\\");
    testsupport::WriteFileBytes(home / L"kept\\1", "a copy");
    if (manifest != "-") testsupport::WriteFileBytes(home / L"journal.txt", manifest);
    EXPECT_TRUE(CChangeJournal::Recover(fs::FolderPath(home.Path()))) << manifest;
    EXPECT_EQ(fs::Kind::Missing, fs::KindOf(home.Path())) << manifest;
  }
  // One that is not a journal's at all is left alone, and so is the machine.
  CMachineFolder home(GetCommonAppDataFolder() + L"journal home\\");
  testsupport::WriteFileBytes(home / L"journal.txt", "something else\r\n");
  EXPECT_FALSE(CChangeJournal::Recover(fs::FolderPath(home.Path())));
  EXPECT_EQ(fs::Kind::File, fs::KindOf(home / L"journal.txt"));
}
