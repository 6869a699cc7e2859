// The file-system layer: folder paths, the walker, entries and trees, read-only and held files.
// Links are shown by the program tests, where the host can make them.
#include "filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "handle.h"
#include "testfiles.h"

using testsupport::CTempFolder;
using testsupport::ListTree;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

TEST(FolderPath, OneNormalForm) {
  struct Case {
    const wchar_t* text;
    const wchar_t* folder;
    const wchar_t* bare;
    const wchar_t* parent;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\a\\b", L"C:\\a\\b\\", L"C:\\a\\b", L"C:\\a\\", L"b"},
      {L" C:/a/b/ ", L"C:\\a\\b\\", L"C:\\a\\b", L"C:\\a\\", L"b"},
      {L"C:\\", L"C:\\", L"C:\\", L"", L""},
      {L"", L"", L"", L"", L""},
      {L"\\\\server\\share\\x", L"\\\\server\\share\\x\\", L"\\\\server\\share\\x", L"\\\\server\\share\\", L"x"},
  };
  for (const auto& c : cases) {
    fs::FolderPath p(c.text);
    EXPECT_EQ(c.folder, p.Text()) << c.text;
    EXPECT_EQ(c.bare, p.Bare()) << c.text;
    EXPECT_EQ(c.parent, p.Parent().Text()) << c.text;
    EXPECT_EQ(c.name, p.Name()) << c.text;
  }
  EXPECT_EQ(L"C:\\a\\b\\c\\", fs::FolderPath(L"C:\\a").Sub(L"\\b\\c").Text());
  EXPECT_TRUE(fs::FolderPath(L"C:\\A").Contains(fs::FolderPath(L"c:\\a\\b")));
  EXPECT_TRUE(fs::FolderPath(L"C:\\A").Contains(fs::FolderPath(L"c:\\a")));
  EXPECT_FALSE(fs::FolderPath(L"C:\\A").Contains(fs::FolderPath(L"c:\\ab")));
  EXPECT_FALSE(fs::FolderPath().Contains(fs::FolderPath(L"c:\\a")));
  EXPECT_EQ(L"C:\\x\\y\\", fs::FolderPath::Absolute(L"C:\\x\\z\\..\\y").Text());
}

TEST(FileSystem, KindsWithoutASearch) {
  CTempFolder t;
  WriteFileBytes(t / L"f.txt", "x");
  // Wildcards are names here, not patterns: "*" matches nothing.
  const struct {
    std::wstring path;
    fs::Kind kind;
  } cases[] = {
      {t / L"f.txt", fs::Kind::File},       {t.Path(), fs::Kind::Folder},        {t / L"none", fs::Kind::Missing},
      {t / L"none\\deeper", fs::Kind::Missing}, {t / L"*", fs::Kind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(int(c.kind), int(fs::KindOf(c.path))) << testsupport::Utf8(c.path);
  EXPECT_TRUE(fs::IsFolder(t.Path()));
  EXPECT_FALSE(fs::IsFolder(t / L"f.txt"));
  EXPECT_TRUE(fs::IsEntryItself(t / L"f.txt"));
  EXPECT_TRUE(fs::IsEntryItself(t.Path()));
  EXPECT_FALSE(fs::IsEntryItself(t / L"none"));
}

TEST(FileSystem, WalkReportsEveryEntryOnceInEitherOrder) {
  CTempFolder t;
  WriteFileBytes(t / L"a.txt", "1");
  WriteFileBytes(t / L"sub\\b.txt", "22");
  WriteFileBytes(t / L"sub\\deep\\c.txt", "333");
  for (bool foldersFirst : {true, false}) {
    std::vector<std::wstring> seen;
    ASSERT_TRUE(fs::WalkTree(fs::FolderPath(t.Path()), foldersFirst,
                             [&](const std::wstring& relative, const fs::Entry& entry) {
                               seen.push_back(relative + entry.name);
                               return true;
                             }));
    std::set<std::wstring> names(seen.begin(), seen.end());
    EXPECT_EQ((std::set<std::wstring>{L"a.txt", L"sub", L"sub\\b.txt", L"sub\\deep", L"sub\\deep\\c.txt"}), names);
    ASSERT_EQ(5u, seen.size());
    auto at = [&](const wchar_t* n) { return std::find(seen.begin(), seen.end(), n) - seen.begin(); };
    EXPECT_EQ(foldersFirst, at(L"sub") < at(L"sub\\b.txt"));
    EXPECT_EQ(foldersFirst, at(L"sub\\deep") < at(L"sub\\deep\\c.txt"));
  }
  EXPECT_EQ(3u, fs::CountFiles(fs::FolderPath(t.Path())));
  EXPECT_FALSE(fs::WalkTree(fs::FolderPath(t / L"missing"), true, [](auto&, auto&) { return true; }));
}

// What a tree delete leaves, and says it left, for each obstacle in the tree.
TEST(FileSystem, DeleteTreeSaysExactlyWhatStays) {
  enum class Obstacle { None, ReadOnlyFile, ReadOnlyFolder, HeldFile, HeldForReading };
  for (Obstacle obstacle : {Obstacle::None, Obstacle::ReadOnlyFile, Obstacle::ReadOnlyFolder, Obstacle::HeldFile,
                            Obstacle::HeldForReading}) {
    for (bool clearReadOnly : {false, true}) {
      SCOPED_TRACE(int(obstacle) * 2 + clearReadOnly);
      CTempFolder t;
      const std::wstring root = t / L"tree\\";
      WriteFileBytes(root + L"a.txt", "a");
      WriteFileBytes(root + L"sub\\b.txt", "b");
      WriteFileBytes(root + L"sub\\c.txt", "c");
      const std::wstring b = root + L"sub\\b.txt";
      CScopedHandle held;
      if (obstacle == Obstacle::ReadOnlyFile) {
        ASSERT_TRUE(SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_READONLY));
      }
      if (obstacle == Obstacle::ReadOnlyFolder) {
        ASSERT_TRUE(SetFileAttributesW((root + L"sub").c_str(), FILE_ATTRIBUTE_READONLY));
      }
      if (obstacle == Obstacle::HeldFile || obstacle == Obstacle::HeldForReading) {
        held.Reset(CreateFileW(b.c_str(), GENERIC_READ, obstacle == Obstacle::HeldFile ? 0 : FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.IsValid());
      }
      fs::TreeResult result = fs::DeleteTree(fs::FolderPath(root), clearReadOnly);
      held.Close();
      // Windows keeps a read-only folder, Wine does not: only the cleared case is certain.
      if (obstacle == Obstacle::ReadOnlyFolder && !clearReadOnly) {
        if (!result.Complete()) {
          EXPECT_TRUE(std::count(result.failed.begin(), result.failed.end(), root));
        }
        SetFileAttributesW((root + L"sub").c_str(), FILE_ATTRIBUTE_NORMAL);
        continue;
      }
      const bool stays = obstacle == Obstacle::HeldFile || obstacle == Obstacle::HeldForReading ||
                         (obstacle == Obstacle::ReadOnlyFile && !clearReadOnly);
      if (!stays) {
        EXPECT_TRUE(result.Complete());
        EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root));
        continue;
      }
      ASSERT_FALSE(result.Complete());
      // The file that stays, and each folder that holds it, are named; nothing else.
      std::set<std::wstring> failed(result.failed.begin(), result.failed.end());
      EXPECT_EQ((std::set<std::wstring>{b, root + L"sub\\", root}), failed);
      EXPECT_EQ("b", ReadFileBytes(b));
      EXPECT_EQ(obstacle == Obstacle::ReadOnlyFile, (fs::AttributesOf(b) & FILE_ATTRIBUTE_READONLY) != 0);
      EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root + L"a.txt"));
      SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  EXPECT_TRUE(fs::DeleteTree(fs::FolderPath(L"C:\\does\\not\\exist"), true).Complete());
}

TEST(FileSystem, RemoveAndMoveEntries) {
  CTempFolder t;
  WriteFileBytes(t / L"ro.txt", "ro");
  ASSERT_TRUE(SetFileAttributesW((t / L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(fs::RemoveEntry(t / L"ro.txt", false));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), fs::AttributesOf(t / L"ro.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(fs::RemoveEntry(t / L"ro.txt", true));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(t / L"ro.txt"));
  EXPECT_TRUE(fs::RemoveEntry(t / L"never.txt", false));

  // A moved tree keeps its names' case and its read-only files; the target may not exist.
  WriteFileBytes(t / L"Tree\\Sub\\One.TXT", "1");
  ASSERT_TRUE(SetFileAttributesW((t / L"Tree\\Sub\\One.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  const auto before = ListTree(t / L"Tree");
  EXPECT_TRUE(fs::MoveEntry(t / L"Tree", t / L"Kept"));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(t / L"Tree"));
  EXPECT_EQ("", testsupport::Difference(before, ListTree(t / L"Kept")));
  std::vector<std::wstring> names;
  fs::WalkTree(fs::FolderPath(t / L"Kept"), true, [&](const std::wstring& r, const fs::Entry& e) {
    names.push_back(r + e.name);
    return true;
  });
  EXPECT_EQ((std::vector<std::wstring>{L"Sub", L"Sub\\One.TXT"}), names);
  WriteFileBytes(t / L"Other\\x", "x");
  EXPECT_FALSE(fs::MoveEntry(t / L"Kept", t / L"Other"));
  EXPECT_TRUE(fs::MoveEntry(t / L"Kept", t / L"Tree"));
  EXPECT_EQ("", testsupport::Difference(before, ListTree(t / L"Tree")));

  // A held file keeps its folder from being moved only where the platform says so; a held
  // file itself cannot be moved or removed.
  CScopedHandle held(CreateFileW((t / L"Other\\x").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  ASSERT_TRUE(held.IsValid());
  EXPECT_FALSE(fs::MoveEntry(t / L"Other\\x", t / L"Other\\y"));
  EXPECT_FALSE(fs::RemoveEntry(t / L"Other\\x", true));
  EXPECT_FALSE(fs::CanActOnItself(t / L"Other\\x"));
  held.Close();
  EXPECT_TRUE(fs::CanActOnItself(t / L"Other\\x"));
}

TEST(FileSystem, CopyTreeKeepsAttributesAndRefusesItsOwnInside) {
  CTempFolder t;
  WriteFileBytes(t / L"src\\a.txt", "a");
  WriteFileBytes(t / L"src\\Sub\\b.txt", "b");
  ASSERT_TRUE(SetFileAttributesW((t / L"src\\Sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW((t / L"src\\Hidden").c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesW((t / L"src\\Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(fs::CopyTree(fs::FolderPath(t / L"src"), fs::FolderPath(t / L"dst\\deep")).Complete());
  EXPECT_EQ("", testsupport::Difference(ListTree(t / L"src"), ListTree(t / L"dst\\deep")));
  EXPECT_FALSE(fs::CopyTree(fs::FolderPath(t / L"src"), fs::FolderPath(t / L"src\\Sub\\again")).Complete());
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(t / L"src\\Sub\\again"));
  EXPECT_FALSE(fs::CopyTree(fs::FolderPath(t / L"missing"), fs::FolderPath(t / L"x")).Complete());
}

TEST(FileSystem, HelpersOnce) {
  EXPECT_FALSE(fs::ModulePath().empty());
  EXPECT_EQ(fs::Kind::File, fs::KindOf(fs::ModulePath()));
  EXPECT_TRUE(fs::ModuleFolder().Contains(fs::FolderPath(fs::ModulePath())));
  const fs::FolderPath temp = fs::TempFolder();
  ASSERT_FALSE(temp.IsEmpty());
  const std::wstring a = fs::NewTemporaryFile(temp, L"t"), b = fs::NewTemporaryFile(temp, L"t");
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::Kind::File, fs::KindOf(a));
  EXPECT_TRUE(fs::RemoveEntry(a, false) && fs::RemoveEntry(b, false));
  // A folder too long for the platform's temporary name is refused, not overrun.
  EXPECT_EQ(L"", fs::NewTemporaryFile(fs::FolderPath(L"C:\\" + std::wstring(MAX_PATH, L'x')), L"t"));
  EXPECT_EQ(L"", fs::FullPath(L""));
}

// Folders deeper than the platform's path limit, as a package can ask for, still go whole.
TEST(FileSystem, DeepTreesAreDeletedWhole) {
  CTempFolder t;
  std::wstring deep = t / L"root\\";
  while (deep.size() < MAX_PATH + 20) deep += std::wstring(40, L'd') + L"\\";
  ASSERT_TRUE(fs::CreateFolders(fs::FolderPath(deep)));
  WriteFileBytes(deep + L"deep.xml", "x");
  fs::TreeResult result = fs::DeleteTree(fs::FolderPath(t / L"root"), true);
  for (const auto& failed : result.failed) ADD_FAILURE() << testsupport::Utf8(failed) << " " << failed.size();
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(t / L"root"));
}

// A large tree is deleted by more than one thread: every file still goes, and one that cannot
// is named with the folders that hold it.
TEST(FileSystem, LargeTreesAreDeletedWholeOrSayWhatStays) {
  CTempFolder t;
  const std::wstring root = t / L"big\\";
  for (int i = 0; i < 300; ++i) WriteFileBytes(root + L"f" + std::to_wstring(i % 7) + L"\\" + std::to_wstring(i), "x");
  const std::wstring held = root + L"f3\\150";
  ASSERT_TRUE(SetFileAttributesW((root + L"f5\\5").c_str(), FILE_ATTRIBUTE_READONLY));
  CScopedHandle holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.IsValid());
  fs::TreeResult result = fs::DeleteTree(fs::FolderPath(root), true);
  EXPECT_EQ((std::set<std::wstring>{held, root + L"f3\\", root}),
            std::set<std::wstring>(result.failed.begin(), result.failed.end()));
  EXPECT_EQ(1u, fs::CountFiles(fs::FolderPath(root)));
  holder.Close();
  EXPECT_TRUE(fs::DeleteTree(fs::FolderPath(root), false).Complete());
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(root));
}

// A short (8.3) name on the way names the same entry: a temporary folder often has one on
// Windows, and the operations must not take it for a link.
TEST(FileSystem, ShortNamesNameTheEntryItself) {
  CTempFolder t;
  const std::wstring file = t / L"A Folder With A Long Name\\a file with a long name.txt";
  WriteFileBytes(file, "x");
  wchar_t shortName[MAX_PATH];
  const DWORD length = GetShortPathNameW(file.c_str(), shortName, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_NE(file, std::wstring(shortName));
  EXPECT_TRUE(fs::IsEntryItself(shortName));
  EXPECT_TRUE(fs::CanActOnItself(shortName));
  EXPECT_TRUE(fs::RemoveEntry(shortName, false));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(file));
}

// The platform strips a trailing dot or space from every name of a path it is handed: such a name
// is reached only through the verbatim form, which takes the path as it stands.
TEST(FileSystem, NamesThePlatformWouldChangeGoInTheVerbatimForm) {
  struct {
    const wchar_t* path;
    bool verbatim;
  } cases[] = {
      {L"C:\\a\\Sub.", true},
      {L"C:\\a\\Trail ", true},
      {L"C:\\a\\Dir.\\in.txt", true},
      {L"C:\\a\\Dir.\\*", true},
      {L"C:\\a\\Sub.txt", false},
      {L"C:\\a\\b", false},
      {L"C:\\a\\..\\b.", false},  // a step that must be resolved
      {L"C:\\a\\.\\b.", false},
      {L"C:\\a\\\\b.", false},
      {L"C:/a/b.", false},
      {L"b.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.verbatim, fs::HasNameThePlatformChanges(c.path)) << testsupport::Utf8(c.path);
    EXPECT_EQ(c.verbatim ? L"\\\\?\\" + std::wstring(c.path) : c.path, fs::ForPlatform(c.path));
  }
  CTempFolder t;
  const std::wstring sub = fs::FolderPath(fs::FullPath(t.Path())).File(L"Sub.");
  ASSERT_TRUE(fs::OutFile().Create(fs::ForPlatform(sub), CREATE_NEW));
  EXPECT_EQ(fs::Kind::File, fs::KindOf(sub));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(sub.substr(0, sub.size() - 1)));
  EXPECT_EQ(sub, fs::SpelledOnDisk(sub));
  EXPECT_TRUE(fs::MoveEntry(sub, sub + L"moved"));
  EXPECT_TRUE(fs::MoveEntry(sub + L"moved", sub));
  std::vector<std::wstring> names;
  fs::ForEachEntry(fs::FolderPath(t.Path()), [&](const fs::Entry& entry) {
    names.push_back(entry.name);
    return true;
  });
  EXPECT_EQ(std::vector<std::wstring>{L"Sub."}, names);
  EXPECT_TRUE(fs::RemoveEntry(sub, false));
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(sub));
}

// Names as the disk spells them: the name a change notes to put a file back under, and the
// exact name a file must have to pass as the one an entry names.
TEST(FileSystem, NamesAsTheDiskSpellsThem) {
  CTempFolder t;
  WriteFileBytes(t / L"Folder\\MixedCase.TXT", "x");
  EXPECT_EQ(t / L"folder\\MixedCase.TXT", fs::SpelledOnDisk(t / L"folder\\mixedcase.txt"));
  EXPECT_EQ(t / L"Folder\\", fs::SpelledOnDisk(t / L"FOLDER\\"));
  EXPECT_EQ(t / L"none.txt", fs::SpelledOnDisk(t / L"none.txt"));
  EXPECT_EQ(t / L"*.TXT", fs::SpelledOnDisk(t / L"*.TXT"));

  fs::InFile file;
  EXPECT_TRUE(fs::OpenFileAsNamed(t / L"Folder\\MixedCase.TXT", file));
  EXPECT_TRUE(file.IsOpen());
  // Spelled otherwise, or not a file: not the file as named.
  for (const wchar_t* other : {L"Folder\\mixedcase.txt", L"Folder", L"none.txt"}) {
    EXPECT_FALSE(fs::OpenFileAsNamed(t / other, file)) << testsupport::Utf8(other);
    EXPECT_FALSE(file.IsOpen());
  }
  // Others may go on reading it; nobody may change it meanwhile.
  ASSERT_TRUE(fs::OpenFileAsNamed(t / L"Folder\\MixedCase.TXT", file));
  CScopedHandle writer(CreateFileW((t / L"Folder\\MixedCase.TXT").c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.IsValid());
}

// New contents beside the file, put in its place only once complete: until then, and on any
// failure, the file is as it was, and nothing of the new contents stays beside it.
TEST(FileSystem, APendingFileReplacesItsTargetWholeOrNotAtAll) {
  CTempFolder temp;
  const std::wstring target = temp / L"settings.dat";
  WriteFileBytes(target, "old");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
  const auto besides = [&] {
    size_t count = 0;
    fs::ForEachEntry(fs::FolderPath(temp.Path()), [&](const fs::Entry&) { return ++count, true; });
    return count;
  };
  {
    fs::PendingFile file;
    ASSERT_TRUE(file.Begin(target));
    EXPECT_EQ(2u, besides());
    ASSERT_TRUE(file.Write("new, and longer", 15));
    EXPECT_EQ("old", ReadFileBytes(target));
  }  // never committed
  EXPECT_EQ("old", ReadFileBytes(target));
  EXPECT_EQ(1u, besides());
  {
    fs::PendingFile file;
    ASSERT_TRUE(file.Begin(target, temp / L"named.tmp"));
    EXPECT_EQ(fs::Kind::File, fs::KindOf(temp / L"named.tmp"));
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ("new", ReadFileBytes(target));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN), GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(1u, besides());

  // A name of the caller's that is taken already is never written over.
  WriteFileBytes(temp / L"taken.tmp", "someone's");
  fs::PendingFile taken;
  EXPECT_FALSE(taken.Begin(target, temp / L"taken.tmp"));
  EXPECT_EQ("someone's", ReadFileBytes(temp / L"taken.tmp"));

  // A target that cannot be replaced (read-only; held by another program) stays as it was.
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  fs::PendingFile readOnly;
  ASSERT_TRUE(readOnly.Begin(target));
  ASSERT_TRUE(readOnly.Write("x", 1));
  EXPECT_FALSE(readOnly.Commit());
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  CScopedHandle held(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());
  fs::PendingFile heldTarget;
  ASSERT_TRUE(heldTarget.Begin(target));
  ASSERT_TRUE(heldTarget.Write("x", 1));
  EXPECT_FALSE(heldTarget.Commit());
  held.Close();
  EXPECT_EQ("new", ReadFileBytes(target));
  EXPECT_EQ(2u, besides());  // the target and taken.tmp
}
