// The change journal: what an import changed is put back byte for byte, and a journal found on
// the disk is replayed only when it can be believed whole.
#include "changejournal.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>

#include "codepage.h"
#include "entrysecurity.h"
#include "fileio.h"
#include "filesystem.h"
#include "handle.h"
#include "installation.h"
#include "machinefolder.h"
#include "foldertree.h"
#include "modulefolders.h"

namespace {

std::set<std::wstring> g_existing;
bool InExisting(const std::wstring& folder) { return g_existing.count(folder) != 0; }

std::string Utf8(const std::wstring& text) {
  std::string bytes;
  TextToMultiByte(text.c_str(), bytes, kCodePageUtf8);
  return bytes;
}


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
    EXPECT_EQ(c.missing, journal::OutermostMissingFolder(c.folder, InExisting)) << Utf8(c.folder);
}

// Every kind of change, then a roll back: the machine is as before, names, bytes, attributes. The
// same with the files written kept open until the commit.
TEST(ChangeJournal, RollBackPutsTheMachineBack) {
  for (bool keptOpen : {false, true}) {
    SCOPED_TRACE(keptOpen ? "files kept open" : "files closed once written");
    CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
    testsupport::WriteFileBytes(m / L"changed.dat", "before");
    testsupport::WriteFileBytes(m / L"Config.dat", "config before");
    SetFileAttributesW((m / L"Config.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
    testsupport::WriteFileBytes(m / L"readonly.dat", "locked");
    SetFileAttributesW((m / L"readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    testsupport::WriteFileBytes(m / L"gone.dat", "removed");
    testsupport::WriteFileBytes(m / L"tree\\one.txt", "1");
    testsupport::WriteFileBytes(m / L"tree\\sub\\ro.txt", "3");
    SetFileAttributesW((m / L"tree\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const auto before = testsupport::ListTree(m.Path());

    CChangeJournal journal;
    if (keptOpen) journal.KeepOpenUntilCommit(m.Path());
    ASSERT_TRUE(journal.WriteFileAt(m / L"changed.dat", "after, and longer"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"changed.dat", "after again"));  // its own file, written again
    ASSERT_TRUE(journal.RewriteFile(m / L"Config.dat", "config after"));
    EXPECT_FALSE(journal.WriteFileAt(m / L"readonly.dat", "x"));  // not without replaceReadOnly
    ASSERT_TRUE(journal.WriteFileAt(m / L"readonly.dat", "replaced", true));
    ASSERT_TRUE(journal.Remove(m / L"gone.dat", false));
    ASSERT_TRUE(journal.ReplaceTree(m / L"tree"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"tree\\new.txt", "new"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"new\\deep\\file.txt", "x"));
    ASSERT_TRUE(journal.MakeFolders(m / L"made\\a\\b"));
    EXPECT_EQ("config after", BytesOf(m / L"Config.dat"));
    EXPECT_EQ("<missing>", BytesOf(m / L"gone.dat"));
    // A file kept open is not for others to read before the commit.
    if (!keptOpen) {
      ASSERT_NE("", testsupport::Difference(before, testsupport::ListTree(m.Path())));
    }

    const std::wstring folder = journal.Folder();
    ASSERT_TRUE(IsFolder(folder));
    EXPECT_TRUE(journal.RollBack());
    EXPECT_EQ("", testsupport::Difference(before, testsupport::ListTree(m.Path())));
    EXPECT_FALSE(IsFolder(folder));
  }
}

// A name that the platform's path form would change (it strips a trailing dot or space) goes aside
// and comes back as itself, a folder with all in it too.
TEST(ChangeJournal, NamesEndingInADotOrASpaceGoAndComeBackAsThemselves) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  for (const wchar_t* folder : {L"Dir.", L"Dir "})
    ASSERT_TRUE(CreateDirectoryW(fs::ForPlatform(m / folder).c_str(), nullptr)) << Utf8(folder);
  for (const wchar_t* file : {L"Sub.", L"Trail ", L"Dir.\\in.txt", L"Dir \\x."}) {
    CScopedHandle made(
        CreateFileW(fs::ForPlatform(m / file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    const std::string bytes = Utf8(file);
    ASSERT_TRUE(made.IsValid() && fs::WriteAll(made.Get(), bytes.data(), bytes.size())) << bytes;
  }
  auto names = [&] {
    std::map<std::wstring, std::string> found;
    fs::WalkTree(fs::FolderPath(m.Path()), true, [&](const std::wstring& relative, const fs::Entry& entry) {
      std::string bytes;
      if (entry.IsFile()) fs::ReadWholeFile(m / (relative + entry.name), bytes);
      found[relative + entry.name] = bytes;
      return true;
    });
    return found;
  };
  const auto before = names();
  ASSERT_EQ(6u, before.size());

  CChangeJournal journal;
  for (const wchar_t* name : {L"Sub.", L"Trail ", L"Dir.", L"Dir "}) {
    EXPECT_NE(fs::Kind::Missing, fs::KindOf(m / name)) << Utf8(name);
    ASSERT_TRUE(journal.Remove(m / name, false)) << Utf8(name);
    EXPECT_EQ(fs::Kind::Missing, fs::KindOf(m / name)) << Utf8(name);
  }
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(journal.RollBack());
  EXPECT_EQ(before, names());
  const fs::TreeResult removed = fs::DeleteTree(fs::FolderPath(m.Path()), true);
  EXPECT_TRUE(removed.Complete()) << (removed.failed.empty() ? "" : Utf8(removed.failed[0]));
}

TEST(ChangeJournal, CommitKeepsTheChangesAndRemovesTheCopies) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  testsupport::WriteFileBytes(m / L"a.dat", "old");
  std::wstring first, second;
  {
    CChangeJournal journal;
    journal.KeepOpenUntilCommit(m.Path());  // b.dat is flushed through the handle that wrote it
    ASSERT_TRUE(journal.RewriteFile(m / L"a.dat", "new"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"b.dat", "made"));
    first = journal.Folder();
    ASSERT_TRUE(journal.Commit());
    EXPECT_FALSE(IsFolder(first));
    EXPECT_EQ("new", BytesOf(m / L"a.dat"));
    EXPECT_EQ("made", BytesOf(m / L"b.dat"));

    ASSERT_TRUE(journal.WriteFileAt(m / L"a.dat", "newer"));
    second = journal.Folder();
    ASSERT_TRUE(IsFolder(second));
  }
  // Nothing commits when the journal goes without a word: the next import puts it back.
  EXPECT_TRUE(IsFolder(second));
  EXPECT_NE(first, second);  // never a folder used before
  std::wstring temp;
  GetTempFolder(temp);
  EXPECT_EQ(temp, second.substr(0, temp.size()));
  fs::DeleteTree(fs::FolderPath(second), true);
}

// Files kept open until the commit: held from their write (up to a bound, past which they are
// closed once written), and all let go by the commit.
TEST(ChangeJournal, FilesKeptOpenAreLetGoByTheCommit) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  const int files = 1030;
  auto name = [&m](int i) { return m / (L"held\\" + std::to_wstring(i) + L".dat"); };
  auto alone = [](const std::wstring& path) {
    fs::InFile file;
    return file.Open(path, 0);
  };
  CChangeJournal journal;
  journal.KeepOpenUntilCommit(m / L"held");
  for (int i = 0; i < files; ++i) ASSERT_TRUE(journal.WriteFileAt(name(i), std::to_string(i)));
  EXPECT_FALSE(alone(name(0)));
  EXPECT_FALSE(alone(name(1023)));
  EXPECT_TRUE(alone(name(1024)));  // past the bound: closed once written
  ASSERT_TRUE(journal.Commit());
  for (int i = 0; i < files; ++i) {
    ASSERT_TRUE(alone(name(i))) << i;
    ASSERT_EQ(std::to_string(i), BytesOf(name(i))) << i;
  }
}

TEST(ChangeJournal, AFileThatCannotBeKeptIsNotChanged) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  testsupport::WriteFileBytes(m / L"held.dat", "held");
  CScopedHandle held(
      CreateFileW((m / L"held.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());
  CChangeJournal journal;
  EXPECT_FALSE(journal.RewriteFile(m / L"held.dat", "new"));
  // A folder with a held file in it may move aside (Wine lets it), but it could not go later:
  // the import must not count as complete, and putting back brings it back whole.
  if (journal.ReplaceTree(m.Path())) {
    EXPECT_FALSE(journal.RemovableWhenComplete());
  }
  EXPECT_TRUE(journal.RollBack());
  held.Close();
  EXPECT_EQ("held", BytesOf(m / L"held.dat"));
}

// The import may change nothing outside its own folders, whatever it is asked to write.
TEST(ChangeJournal, NothingOutsideThePlacesIsChanged) {
  CMachineFolder m(GetCommonDocumentsFolder() + L"journal\\");
  CMachineFolder outside(GetCommonDocumentsFolder() + L"outside\\");
  testsupport::WriteFileBytes(outside / L"victim.dat", "mine");
  CChangeJournal journal;
  journal.SetPlaces({{GetCommonDocumentsFolder(), m.Path()}});
  EXPECT_TRUE(journal.WriteFileAt(m / L"inside.dat", "ok"));
  EXPECT_FALSE(journal.WriteFileAt(outside / L"victim.dat", "overwritten"));
  EXPECT_FALSE(journal.WriteFileAt(m / L"..\\outside\\victim.dat", "overwritten"));
  EXPECT_FALSE(journal.Remove(outside / L"victim.dat", true));
  EXPECT_FALSE(journal.ReplaceTree(outside.Path()));
  EXPECT_FALSE(journal.RewriteFile(outside / L"victim.dat", "overwritten"));
  EXPECT_TRUE(journal.RollBack());
  EXPECT_EQ("mine", BytesOf(outside / L"victim.dat"));
  EXPECT_EQ("<missing>", BytesOf(m / L"inside.dat"));
}

// A roll back that cannot complete keeps every copy it could not put back, with a manifest of
// just those; the next recovery puts the rest back and removes everything.
TEST(ChangeJournal, AnIncompleteRollBackKeepsWhatItCouldNotPutBackForTheNextAttempt) {
  const ScannerModelRow row = g_scannerModel->GetByKey(L"s220");
  const journal::Places places = journal::PlacesOf(row, GetCommonDocumentsFolder(), GetCommonAppDataFolder());
  CMachineFolder m(places[0].folder);
  CMachineFolder root(GetCommonAppDataFolder() + L"journals\\");
  testsupport::WriteFileBytes(m / L"a.dat", "a before");
  testsupport::WriteFileBytes(m / L"b.dat", "b before");
  testsupport::WriteFileBytes(m / L"tree\\one.txt", "1");
  const auto before = testsupport::ListTree(m.Path());
  std::wstring kept;
  {
    CChangeJournal journal;
    journal.SetRoot(fs::FolderPath(root.Path()), L"s220");
    journal.SetPlaces(places);
    ASSERT_TRUE(journal.RewriteFile(m / L"a.dat", "a after"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"b.dat", "b after"));
    ASSERT_TRUE(journal.ReplaceTree(m / L"tree"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"tree\\two.txt", "2"));
    ASSERT_TRUE(journal.WriteFileAt(m / L"new.dat", "new"));
    // Another program holds b.dat: it cannot be removed to make way for its old self.
    CScopedHandle held(
        CreateFileW((m / L"b.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    EXPECT_FALSE(journal.RollBack());
    kept = journal.Folder();
    journal.Abandon();
    EXPECT_EQ("a before", BytesOf(m / L"a.dat"));
    EXPECT_EQ("<missing>", BytesOf(m / L"new.dat"));
    EXPECT_EQ("<missing>", BytesOf(m / L"tree\\two.txt"));
    EXPECT_EQ("b after", BytesOf(m / L"b.dat"));
    // The copy of b.dat is still there, where the message says.
    EXPECT_EQ(root.Path() + L"s220\\", kept);
    EXPECT_EQ(1u, fs::CountFiles(fs::FolderPath(kept + L"kept")));
    // While it is held, a next attempt fails too and keeps the copy.
    const auto placesFor = [&](const std::wstring& key, journal::Places& p) {
      p = places;
      return key == L"s220";
    };
    std::wstring named;
    EXPECT_EQ(CChangeJournal::Recovery::Kept, CChangeJournal::RecoverAll(fs::FolderPath(root.Path()), placesFor, &named));
    EXPECT_EQ(kept, named);
    EXPECT_EQ(1u, fs::CountFiles(fs::FolderPath(kept + L"kept")));
  }
  const auto placesFor = [&](const std::wstring&, journal::Places& p) {
    p = places;
    return true;
  };
  EXPECT_EQ(CChangeJournal::Recovery::Done, CChangeJournal::RecoverAll(fs::FolderPath(root.Path()), placesFor, nullptr));
  EXPECT_EQ("", testsupport::Difference(before, testsupport::ListTree(m.Path())));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(kept));
}

// ---- journals found on the disk --------------------------------------------------------------

namespace {

// A journal written by hand, as an ended import (or someone else) may have left it.
class FoundJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    row_ = g_scannerModel->GetByKey(L"s220");
    places_ = journal::PlacesOf(row_, GetCommonDocumentsFolder(), GetCommonAppDataFolder());
    shared_ = places_[0].folder;
    testsupport::RemoveTree(root_);
    testsupport::RemoveTree(shared_);
    testsupport::RemoveTree(victim_);
    testsupport::WriteFileBytes(shared_ + L"Config.dat", "new config");
    testsupport::WriteFileBytes(victim_ + L"victim.dat", "the victim's own");
  }
  void TearDown() override {
    for (const std::wstring& folder : {root_, shared_, victim_}) testsupport::RemoveTree(folder);
  }

  std::wstring Home() const { return root_ + L"s220\\"; }

  // The manifest of `notes`; the copy of the first note's Config.dat is kept.
  std::string Manifest(const std::vector<journal::Note>& notes) const {
    uint32_t check = 0;
    std::string bytes = journal::HeaderLine(L"s220", L"0123abcd-0000", check);
    for (size_t i = 0; i < notes.size(); ++i) bytes += journal::NoteLine(i + 1, notes[i], check);
    return bytes;
  }
  void Plant(const std::string& manifest, bool withCopy = true) {
    testsupport::MakeFolders(Home() + L"kept\\");
    if (withCopy) testsupport::WriteFileBytes(Home() + L"kept\\1", "old config");
    if (manifest != "-") testsupport::WriteFileBytes(Home() + L"journal.txt", manifest);
  }
  std::vector<journal::Note> Sound() const {
    return {{journal::NoteKind::Copied, shared_ + L"Config.dat", L"kept\\1"},
            {journal::NoteKind::NewFile, shared_ + L"settings\\new.txt", L""}};
  }
  bool Recover(std::wstring* kept = nullptr) {
    return CChangeJournal::Recovery::Done == CChangeJournal::RecoverAll(
        fs::FolderPath(root_),
        [this](const std::wstring& key, journal::Places& places) {
          places = places_;
          return key == L"s220";
        },
        kept);
  }
  testsupport::TreeListing Home_() const { return testsupport::ListTree(Home()); }

  ScannerModelRow row_;
  journal::Places places_;
  std::wstring root_ = GetCommonAppDataFolder() + L"journals\\";
  std::wstring shared_;
  std::wstring victim_ = GetCommonDocumentsFolder() + L"victim\\";
};

}  // namespace

TEST_F(FoundJournal, ASoundJournalIsPutBackAndGoes) {
  testsupport::WriteFileBytes(shared_ + L"settings\\new.txt", "made by the import");
  Plant(Manifest(Sound()));
  EXPECT_TRUE(Recover());
  EXPECT_EQ("old config", BytesOf(shared_ + L"Config.dat"));
  EXPECT_EQ("<missing>", BytesOf(shared_ + L"settings\\new.txt"));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root_));
}

// Whatever cannot be believed whole is replayed not at all: the machine and every copy stay.
TEST_F(FoundJournal, AJournalThatCannotBeBelievedIsKeptWholeAndChangesNothing) {
  std::string edited = Manifest(Sound());
  edited[edited.find("new.txt")] = 'N';
  std::vector<journal::Note> outside = Sound();
  outside.push_back({journal::NoteKind::Moved, victim_ + L"victim.dat", L"kept\\2"});
  std::vector<journal::Note> escaping = Sound();
  escaping.push_back({journal::NoteKind::NewFile, shared_ + L"..\\..\\victim\\victim.dat", L""});
  std::vector<journal::Note> foreignCopy = Sound();
  foreignCopy[0].copy = L"..\\..\\victim\\victim.dat";
  std::vector<journal::Note> unknownKind = Sound();
  const std::string unknown = Manifest(unknownKind);
  std::string swapped = Manifest(Sound());
  const size_t second = swapped.find("\r\n", swapped.find("\r\n") + 2) + 2;
  swapped = swapped.substr(0, swapped.find("\r\n") + 2) + swapped.substr(second) +
            swapped.substr(swapped.find("\r\n") + 2, second - swapped.find("\r\n") - 2);
  struct Case {
    const char* what;
    std::string manifest;  // "-": none at all
    bool copy;
  } cases[] = {
      {"an edited note", edited, true},
      {"notes in another order", swapped, true},
      {"a note outside the import's folders", Manifest(outside), true},
      {"a note that escapes with ..", Manifest(escaping), true},
      {"a copy outside the journal", Manifest(foreignCopy), true},
      {"a note of an unknown kind",
       std::string(unknown).replace(unknown.find("new-file"), 8, "new-thing"), true},
      {"a copy no note names", Manifest({Sound()[1]}), true},
      {"no manifest, but a copy", "-", true},
      {"an empty manifest, but a copy", "", true},
      {"a manifest cut in its header, but a copy", Manifest({}).substr(0, 10), true},
      {"the first format", "cfgunpack change journal 1\r\nM\tC:\\victim\\victim.dat\tC:\\x\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RemoveTree(root_);
    testsupport::WriteFileBytes(shared_ + L"Config.dat", "new config");
    Plant(c.manifest, c.copy);
    const auto planted = Home_();
    std::wstring kept;
    EXPECT_FALSE(Recover(&kept));
    EXPECT_EQ(Home(), kept);
    EXPECT_EQ("", testsupport::Difference(planted, Home_()));
    EXPECT_EQ("new config", BytesOf(shared_ + L"Config.dat"));
    EXPECT_EQ("the victim's own", BytesOf(victim_ + L"victim.dat"));
  }
}

// What a power cut leaves of the last note (cut short, or zeros) stands for a change that was
// never made: the notes before it are put back, and the journal goes.
TEST_F(FoundJournal, ATornLastNoteIsAChangeThatWasNotMade) {
  const std::string whole = Manifest(Sound());
  const std::string two = Manifest({Sound()[0]});
  const std::string lastNote = whole.substr(two.size());
  for (const std::string& tail :
       {lastNote.substr(0, 5), lastNote.substr(0, lastNote.size() - 1), std::string(40, '\0'),
        lastNote.substr(0, 7) + std::string(9, '\0')}) {
    testsupport::RemoveTree(root_);
    testsupport::WriteFileBytes(shared_ + L"Config.dat", "new config");
    testsupport::WriteFileBytes(shared_ + L"settings\\new.txt", "someone else's");
    Plant(two + tail);
    EXPECT_TRUE(Recover());
    EXPECT_EQ("old config", BytesOf(shared_ + L"Config.dat"));
    EXPECT_EQ("someone else's", BytesOf(shared_ + L"settings\\new.txt"));
    EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root_));
  }
}

// Without a whole header nothing was ever noted; with no copies either, the folder is leftovers.
// A commit record means a complete import: its copies go and the machine stays as it is.
TEST_F(FoundJournal, LeftoversAndCommittedJournalsAreCleared) {
  for (const std::string& manifest : {std::string("-"), std::string(), Manifest({}).substr(0, 12)}) {
    testsupport::RemoveTree(root_);
    Plant(manifest, false);
    EXPECT_TRUE(Recover());
    EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root_));
  }
  testsupport::RemoveTree(root_);
  Plant("-");
  testsupport::WriteFileBytes(Home() + L"committed.txt", Manifest(Sound()));
  EXPECT_TRUE(Recover());
  EXPECT_EQ("new config", BytesOf(shared_ + L"Config.dat"));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root_));
}

// A restore never acts through anything but the place itself, and makes the folders on the way
// that are gone.
TEST_F(FoundJournal, AFolderOnTheWayThatIsGoneIsMadeAgain) {
  testsupport::RemoveTree(shared_);
  Plant(Manifest({{journal::NoteKind::Moved, shared_ + L"settings\\Button01\\command.info", L"kept\\1"}}));
  EXPECT_TRUE(Recover());
  EXPECT_EQ("old config", BytesOf(shared_ + L"settings\\Button01\\command.info"));
}

// ---- the rules on plain values -------------------------------------------------------------

TEST(JournalRules, WhereAnImportMayChangeAnything) {
  ScannerModelRow row;
  row.applicationName = L"Onepress";
  row.modelName = L"s220";
  row.driverFolder = L"vsc_norvik\\vsc_s220";
  const journal::Places places = journal::PlacesOf(row, L"C:\\Docs\\", L"C:\\Data\\");
  using K = journal::NoteKind;
  struct Case {
    K kind;
    const wchar_t* place;
    bool may;
  } cases[] = {
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\Config.dat", true},
      {K::Copied, L"C:\\docs\\ONEPRESS\\s220\\Config.dat", true},
      {K::Moved, L"C:\\Docs\\Onepress\\s220\\settings\\", true},
      {K::Moved, L"C:\\Docs\\Onepress\\s220\\", true},
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\", false},
      {K::NewFile, L"C:\\Data\\vsc_norvik\\vsc_s220\\profiles\\ui\\profileorder.xml", true},
      {K::Moved, L"C:\\Data\\Onepress\\s220\\", true},
      {K::NewFolder, L"C:\\Data\\vsc_norvik\\", true},  // on the way to the profile folder
      {K::NewFolder, L"C:\\Docs\\Onepress\\", true},
      {K::Moved, L"C:\\Data\\vsc_norvik\\", false},  // on the way, but not new
      {K::NewFolder, L"C:\\Data\\", false},           // the base itself
      {K::NewFolder, L"C:\\Data\\Microsoft\\", false},
      {K::NewFile, L"C:\\Docs\\Onepress\\s2200\\Config.dat", false},
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\..\\..\\x.dat", false},
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\.\\x.dat", false},
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\a/..\\x.dat", false},
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\a:b", false},
      {K::NewFile, L"C:\\Docs\\Onepress\\s220\\\\x.dat", false},
      {K::NewFile, L"\\\\server\\Docs\\Onepress\\s220\\x.dat", false},
      {K::NewFile, L"Docs\\Onepress\\s220\\x.dat", false},
      {K::NewFile, L"C:\\Windows\\system32\\x.dll", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.may, journal::MayChange(places, c.kind, c.place)) << Utf8(c.place);
  // Without the names, a place would be the base folder itself: there is none.
  EXPECT_TRUE(journal::PlacesOf(ScannerModelRow(), L"C:\\Docs\\", L"C:\\Data\\").empty());
}

TEST(JournalRules, ManifestLinesReadBackAndTellTornFromDamaged) {
  using K = journal::NoteKind;
  const std::vector<journal::Note> notes = {{K::Copied, L"C:\\a\\Config.dat", L"kept\\1"},
                                            {K::NewFolder, L"C:\\a\\ünï\\", L""},
                                            {K::Moved, L"C:\\a\\b.txt", L"kept\\2"}};
  uint32_t check = 0;
  std::string bytes = journal::HeaderLine(L"s220", L"id", check);
  const size_t headerSize = bytes.size();
  for (size_t i = 0; i < notes.size(); ++i) bytes += journal::NoteLine(i + 1, notes[i], check);
  const journal::Manifest whole = journal::ReadManifest(bytes);
  ASSERT_EQ(journal::ManifestState::Complete, whole.state);
  EXPECT_EQ(L"s220", whole.modelKey);
  ASSERT_EQ(3u, whole.notes.size());
  EXPECT_EQ(L"C:\\a\\ünï\\", whole.notes[1].place);
  EXPECT_EQ(L"kept\\2", whole.notes[2].copy);

  using S = journal::ManifestState;
  std::string flipped = bytes;
  flipped[headerSize + 5] ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    S state;
    size_t notes;
  } cases[] = {
      {"cut in the last note", bytes.substr(0, bytes.size() - 4), S::TornTail, 2},
      {"cut after the last note's CR", bytes.substr(0, bytes.size() - 1), S::TornTail, 2},
      {"zeros after the notes", bytes + std::string(30, '\0'), S::TornTail, 3},
      {"empty", "", S::TornHeader, 0},
      {"zeros only", std::string(512, '\0'), S::TornHeader, 0},
      {"cut in the header", bytes.substr(0, 12), S::TornHeader, 0},
      {"an edited first note", flipped, S::Damaged, 0},
      {"garbage after the notes", bytes + "x\r\n", S::Damaged, 3},
      {"zeros, then more", bytes + std::string(3, '\0') + "x", S::Damaged, 3},
      {"the first format", "cfgunpack change journal 1\r\n", S::OtherFormat, 0},
      {"no journal at all", "hello\r\n", S::Damaged, 0},
  };
  for (const Case& c : cases) {
    const journal::Manifest read = journal::ReadManifest(c.bytes);
    EXPECT_EQ(int(c.state), int(read.state)) << c.what;
    if (c.state == S::TornTail) {
      EXPECT_EQ(c.notes, read.notes.size()) << c.what;
    }
  }
  EXPECT_TRUE(journal::IsCopyName(L"kept\\12"));
  for (const wchar_t* bad : {L"kept\\", L"kept\\0", L"kept\\1a", L"kept\\..\\1", L"KEPT\\1", L"C:\\kept\\1"})
    EXPECT_FALSE(journal::IsCopyName(bad)) << Utf8(bad);
}

TEST(JournalRules, TrustedMeansOnlyTheAdministratorsMayChangeIt) {
  const std::wstring me = L"S-1-5-21-1-2-3-1000";
  const DWORD kFull = FILE_ALL_ACCESS, kRead = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  auto entry = [](const std::wstring& sid, DWORD mask, bool allow = true, bool inheritOnly = false) {
    fs::AccessEntry e;
    e.sid = sid;
    e.mask = mask;
    e.allow = allow;
    e.inheritOnly = inheritOnly;
    return e;
  };
  struct Case {
    const char* what;
    fs::EntrySecurity security;
    bool trusted;
  } cases[] = {
      {"sealed", {L"S-1-5-32-544", false, {entry(L"S-1-5-18", kFull), entry(L"S-1-5-32-544", kFull)}}, true},
      {"made by this account", {me, false, {entry(L"S-1-5-18", kFull), entry(me, kFull)}}, true},
      {"others may read", {L"S-1-5-18", false, {entry(L"S-1-1-0", kRead)}}, true},
      {"others are denied", {L"S-1-5-18", false, {entry(L"S-1-1-0", kFull, false)}}, true},
      {"creator owner of what is made inside",
       {L"S-1-5-18", false, {entry(L"S-1-3-0", kFull, true, true)}}, true},
      {"another owner", {L"S-1-5-7", false, {entry(L"S-1-5-18", kFull)}}, false},
      {"a user's own folder", {L"S-1-5-21-9-9-9-1001", false, {}}, false},
      {"no access list", {L"S-1-5-18", true, {}}, false},
      {"everyone may write", {L"S-1-5-18", false, {entry(L"S-1-1-0", kRead | FILE_WRITE_DATA)}}, false},
      {"users may add", {L"S-1-5-18", false, {entry(L"S-1-5-32-545", FILE_APPEND_DATA)}}, false},
      {"users may change permissions", {L"S-1-5-18", false, {entry(L"S-1-5-32-545", WRITE_DAC)}}, false},
      {"users may delete inside", {L"S-1-5-18", false, {entry(L"S-1-5-11", FILE_DELETE_CHILD)}}, false},
      {"users get write inherited", {L"S-1-5-18", false, {entry(L"S-1-5-32-545", GENERIC_WRITE, true, true)}},
       false},
      {"no owner", {L"", false, {}}, false},
  };
  for (const Case& c : cases) {
    std::wstring why;
    EXPECT_EQ(c.trusted, fs::IsTrusted(c.security, me, &why)) << c.what;
    EXPECT_EQ(c.trusted, why.empty()) << c.what;
  }
}

// Under Wine as on Windows: a folder made sealed by this program reads back as trusted.
TEST(JournalRules, ASealedFolderReadsBackAsTrusted) {
  const std::wstring path = GetCommonAppDataFolder() + L"sealed-test";
  testsupport::RemoveTree(path + L"\\");
  ASSERT_TRUE(fs::CreateSealedFolder(path));
  EXPECT_FALSE(fs::CreateSealedFolder(path));  // never one that is there already
  fs::EntrySecurity security;
  ASSERT_TRUE(fs::ReadEntrySecurity(path, security));
  std::wstring why;
  EXPECT_TRUE(fs::IsTrusted(security, fs::RunningAccountSid(), &why)) << Utf8(why);
  testsupport::RemoveTree(path + L"\\");
}
