// Folder texts, folder trees, the program's own location, temporary files and code pages.
#include <gtest/gtest.h>
#include <windows.h>

#include "codepage.h"
#include "filesystem.h"
#include "foldertext.h"
#include "foldertree.h"
#include "modulefolders.h"
#include "tempfolder.h"

namespace {

// A fresh folder below the temporary folder, removed with everything in it afterwards.
class PathsTest : public ::testing::Test {
 protected:
  // Declared before root, so the folder exists when root is initialised from its path; members are
  // initialised in declaration order.
  TempFolder temp;
  const std::wstring root = temp.Path();  // ends with a backslash
};

// Whether the whole tree was copied.
bool CopyFolderTree(const std::wstring& source, const std::wstring& destination) {
  // Complete() is true only when the whole tree was copied, so a partial copy counts as failure.
  return fs::CopyTree(fs::FolderPath(source), fs::FolderPath(destination)).Complete();
}

}  // namespace

TEST(FolderText, NormalizeFolder) {
  struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"  C:\\Data  ", L"C:\\Data\\"}, {L"C:\\Data\\", L"C:\\Data\\"},       {L" \t\r\n ", L""}, {L"", L""},
      {L"C:/x/", L"C:/x/\\"},           {L"\tsub folder\n", L"sub folder\\"},
  };
  // Surrounding spaces, tabs and line breaks are trimmed and a backslash is appended unless one
  // already ends the text; a forward slash does not count, so "C:/x/" still gets one, and a blank
  // text stays empty.
  for (const auto& c : cases) {
    std::wstring path = c.in;
    NormalizeFolder(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST(FolderText, GetParentFolder) {
  struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\a\\b\\", L"C:\\a\\"},
      {L"C:\\a", L"C:\\"},
      {L"C:\\", L""},
      {L"C:a\\", L""},  // drive-relative: the colon ends the walk
      {L"C:a\\b", L"C:a\\"},
      {L"a\\", L""},
      {L"a\\b", L"a\\"},
      {L"\\\\server\\share\\", L"\\\\server\\"},
      {L"  C:\\a\\b  ", L"C:\\a\\"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    // The output starts as "stale" so each case shows it is overwritten, also with an empty result
    // when there is no parent.
    std::wstring parent = L"stale";
    GetParentFolder(c.in, parent);
    EXPECT_EQ(parent, c.out) << c.in;
  }
}

TEST(FolderText, SplitPath) {
  struct {
    const wchar_t* path;
    const wchar_t *drive, *folder, *name, *extension;
  } cases[] = {
      {L"C:\\dir\\file.tar.gz", L"C:", L"\\dir\\", L"file.tar", L".gz"},
      {L"file.xml", L"", L"", L"file", L".xml"},
      {L"C:/dir/sub\\x", L"C:", L"/dir/sub\\", L"x", L""},
      {L"\\\\server\\share\\p.profile", L"", L"\\\\server\\share\\", L"p", L".profile"},
      {L"dir.v2\\noext", L"", L"dir.v2\\", L"noext", L""},
      {L"C:\\ dir \\ name .XML ", L"C:", L"\\ dir \\", L"name", L".XML"},
      {L"C:\\dir\\.profile", L"C:", L"\\dir\\", L"", L".profile"},
  };
  // The last dot after the final separator starts the extension, so "file.tar.gz" keeps ".tar" in
  // the name and "dir.v2" stays in the folder; spaces around each part are trimmed, and a name
  // starting with a dot is all extension.
  for (const auto& c : cases) {
    std::wstring drive, folder, name, extension;
    SplitPath(c.path, drive, folder, name, extension);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

TEST(FolderText, SplitPathBeyondPartLimitsGivesNothing) {
  std::wstring drive = L"x", folder = L"x", name = L"x", extension = L"x";
  // A 256-character name is over the limit: all four outputs, preset to "x", come back empty.
  SplitPath(L"C:\\dir\\" + std::wstring(256, L'n') + L".txt", drive, folder, name, extension);
  EXPECT_EQ(drive + folder + name + extension, L"");
  SplitPath(L"C:\\" + std::wstring(255, L'n') + L".txt", drive, folder, name, extension);
  EXPECT_EQ(name.size(), 255u);  // exactly at the limit still splits
}

TEST(FolderText, GetFolderOfPath) {
  std::wstring folder;
  GetFolderOfPath(L"C:\\Program Files\\Tool\\cfgpack.exe", folder);
  EXPECT_EQ(folder, L"C:\\Program Files\\Tool\\");
  GetFolderOfPath(L"cfgpack.exe", folder);
  EXPECT_EQ(folder, L"");
}

TEST_F(PathsTest, FileExistence) {
  WriteBytes(root + L"file.txt", "x");
  EXPECT_TRUE(FileExists(root + L"file.txt"));
  // The root without its trailing backslash names a folder, which FileExists rejects just like a
  // missing or empty path.
  EXPECT_FALSE(FileExists(root.substr(0, root.size() - 1)));
  EXPECT_FALSE(FileExists(root + L"missing"));
  EXPECT_FALSE(FileExists(L""));
}

TEST_F(PathsTest, CreateDirectoryTreeCreatesEveryMissingLevel) {
  std::wstring deep = root + L"a\\b\\c";
  // The spaces around the path are trimmed before the levels a, a\b and a\b\c are created in turn.
  EXPECT_TRUE(CreateDirectoryTree(L"  " + deep + L" ", true));
  EXPECT_TRUE(fs::IsFolder(root + L"a"));
  EXPECT_TRUE(fs::IsFolder(root + L"a\\b"));
  EXPECT_TRUE(fs::IsFolder(deep));
  EXPECT_TRUE(CreateDirectoryTree(deep, true));  // already there: still fine
}

TEST_F(PathsTest, CreateDirectoryTreeReportsOnlyWhenVerifying) {
  DWORD drives = GetLogicalDrives();
  wchar_t letter = 0;
  // Scans from Y down to E for a letter whose bit, counted from A as bit 0, is clear in the
  // logical-drive mask, giving a drive that does not exist.
  for (wchar_t c = L'Y'; c > L'D' && !letter; --c)
    if (!(drives & (1u << (c - L'A')))) letter = c;
  ASSERT_NE(letter, 0) << "no free drive letter";
  std::wstring missing = std::wstring(1, letter) + L":\\a\\b";
  // On a missing drive the tree cannot be made: only the verifying call reports it, the other
  // returns true.
  EXPECT_FALSE(CreateDirectoryTree(missing, true));
  EXPECT_TRUE(CreateDirectoryTree(missing, false));
  EXPECT_FALSE(CreateDirectoryTree(L"", true));
  EXPECT_FALSE(CreateDirectoryTree(L" \t ", false));
  // A file in the way is no folder.
  WriteBytes(root + L"blocker", "x");
  // A file named blocker stands where a folder must be, so the tree cannot be made.
  EXPECT_FALSE(CreateDirectoryTree(root + L"blocker\\sub", true));
}

TEST_F(PathsTest, CopyTreeCopiesFilesAndAttributes) {
  std::wstring source = root + L"src\\";
  ASSERT_TRUE(CreateDirectoryTree(source + L"B1\\deeper", true));
  ASSERT_TRUE(CreateDirectoryTree(source + L"empty", true));
  WriteBytes(source + L"commands.info", "list");
  WriteBytes(source + L"B1\\command.info", "one");
  WriteBytes(source + L"B1\\deeper\\data.bin", std::string("\0\1\2\xff", 4));
  // The read-only attribute must be carried over to the copy, where it later blocks overwriting.
  ASSERT_TRUE(SetFileAttributesW((source + L"B1\\command.info").c_str(), FILE_ATTRIBUTE_READONLY));

  std::wstring destination = root + L"dst";
  // The destination carries a trailing backslash here and none in the later checks and the second
  // copy.
  ASSERT_TRUE(CopyFolderTree(source, destination + L"\\"));
  EXPECT_EQ(ReadBytes(destination + L"\\commands.info"), "list");
  EXPECT_EQ(ReadBytes(destination + L"\\B1\\command.info"), "one");
  EXPECT_EQ(ReadBytes(destination + L"\\B1\\deeper\\data.bin"), std::string("\0\1\2\xff", 4));
  EXPECT_TRUE(fs::IsFolder(destination + L"\\empty"));
  EXPECT_TRUE(GetFileAttributesW((destination + L"\\B1\\command.info").c_str()) & FILE_ATTRIBUTE_READONLY);

  // A second copy over the first fails on the read-only file it cannot replace.
  EXPECT_FALSE(CopyFolderTree(source, destination));
}

TEST_F(PathsTest, CopyTreeRefusesADestinationInsideTheSource) {
  std::wstring source = root + L"Src\\";
  ASSERT_TRUE(CreateDirectoryTree(source + L"sub", true));
  WriteBytes(source + L"a.txt", "a");
  const std::wstring inside[] = {
      source + L"sub",
      source + L"new\\deeper",
      root + L"SRC\\copy",          // other case
      root + L"Src",                // the source itself
      root + L"x\\..\\Src\\other",  // another spelling of the same place
      root + L"Src/forward",        // forward slash
  };
  // Each spelling that names the source or a place below it, whether in other case, through "..",
  // or with a forward slash, must be refused.
  for (const auto& destination : inside) {
    EXPECT_FALSE(CopyFolderTree(source, destination)) << destination;
  }
  // Checks that the refused copies created nothing inside the source.
  EXPECT_FALSE(fs::IsFolder(source + L"new"));
  EXPECT_FALSE(FileExists(source + L"sub\\a.txt"));
  EXPECT_FALSE(fs::IsFolder(source + L"copy"));
  EXPECT_FALSE(fs::IsFolder(source + L"forward"));
  // A sibling whose name merely starts like the source is not inside it.
  EXPECT_TRUE(CopyFolderTree(source, root + L"Src2"));
  EXPECT_EQ(ReadBytes(root + L"Src2\\a.txt"), "a");
  // An empty source or a blank destination is refused.
  EXPECT_FALSE(CopyFolderTree(L"", root + L"x"));
  EXPECT_FALSE(CopyFolderTree(source, L"  "));
}

TEST_F(PathsTest, ModuleAndTemporaryFolders) {
  std::wstring path, folder;
  GetModulePath(nullptr, path);
  ASSERT_GT(path.size(), 4u);
  EXPECT_TRUE(FileExists(path));
  // The module path must end in .exe in any case; the folder must be a prefix of the path with no
  // later backslash, so it ends at the last separator.
  EXPECT_EQ(_wcsicmp(path.substr(path.size() - 4).c_str(), L".exe"), 0);
  GetModuleFolder(nullptr, folder);
  EXPECT_EQ(folder + path.substr(folder.size()), path);
  EXPECT_EQ(path.find(L'\\', folder.size()), std::wstring::npos);

  std::wstring temp;
  GetTempFolder(temp);
  // The temporary folder comes back with a trailing backslash and exists.
  EXPECT_EQ(temp.back(), L'\\');
  EXPECT_TRUE(fs::IsFolder(temp));
}

TEST(CodePage, ConversionsBothWays) {
  std::wstring text;
  // UTF-8 bytes for é and € decode to their code points, and code page 1252 maps the single byte
  // 0xe9 to é.
  EXPECT_TRUE(MultiByteToText("Caf\xc3\xa9 \xe2\x82\xac", text, CP_UTF8));
  EXPECT_EQ(text, L"Caf\u00e9 \u20ac");
  EXPECT_TRUE(MultiByteToText("Caf\xe9", text, 1252));
  EXPECT_EQ(text, L"Caf\u00e9");
  std::string bytes;
  EXPECT_TRUE(TextToMultiByte(L"C:\\Profile \u00e9\u20ac.xml", bytes, CP_UTF8));
  EXPECT_EQ(bytes, "C:\\Profile \xc3\xa9\xe2\x82\xac.xml");

  text = L"stale";
  bytes = "stale";
  // A null input counts as success and empties the output, replacing "stale".
  EXPECT_TRUE(MultiByteToText(nullptr, text, CP_UTF8));
  EXPECT_TRUE(TextToMultiByte(nullptr, bytes, CP_UTF8));
  EXPECT_EQ(text, L"");
  EXPECT_EQ(bytes, "");

  text = L"stale";
  bytes = "stale";
  // An unknown code page fails and still clears the output.
  EXPECT_FALSE(MultiByteToText("x", text, 12345));  // no such code page
  EXPECT_FALSE(TextToMultiByte(L"x", bytes, 12345));
  EXPECT_EQ(text, L"");
  EXPECT_EQ(bytes, "");
}
