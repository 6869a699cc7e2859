// Folder tokens in profile description files, on the prefix's real Windows and shared
// application data folders.
#include <gtest/gtest.h>

#include "installation.h"
#include "foldertokens.h"
#include "testfiles.h"
#include "text.h"

using namespace testsupport;

namespace {

const char kBom[] = "\xEF\xBB\xBF";

// A profile description as a driver writes it: mark, CR LF, mixed case, line end at the end.
std::string InstalledDescription() {
  const std::string windows = Utf8(text::ToUpperCrt(GetWindowsFolder()));
  const std::string shared = Utf8(GetCommonAppDataFolder());
  return std::string(kBom) +
         "<?xml version=\"1.0\"?>\r\n"
         "<Profile Name=\"Color Scan\">\r\n"
         "\t<Driver>" +
         windows +
         "twain_32\\Norvik\\</Driver>\r\n"
         "\t<Table>" +
         shared +
         "vsc_norvik\\default.icm</Table>\r\n"
         "\t<Both>" +
         shared + "x;" + windows +
         "y</Both>\r\n"
         "</Profile>\r\n";
}

std::string Lower(const std::wstring& s) { return Utf8(text::ToLowerCrt(s)); }

}  // namespace

TEST(FolderTokens, InsertThenExpandOnTheMachinesFolders) {
  CTempFolder temp;
  const std::wstring path = temp / L"scan01.xml";
  WriteFileBytes(path, InstalledDescription());

  ASSERT_TRUE(InsertFolderTokens(path));
  const std::string tokens =
      "<?xml version=\"1.0\"?>\n"
      "<profile name=\"color scan\">\n"
      "\t<driver><%systemdir%>twain_32\\norvik\\</driver>\n"
      "\t<table><%sharedappdir%>vsc_norvik\\default.icm</table>\n"
      "\t<both><%sharedappdir%>x;<%systemdir%>y</both>\n"
      "</profile>";
  EXPECT_EQ(ReadFileBytes(path), tokens);

  ExpandFolderTokens(path);
  const std::string windows = Lower(GetWindowsFolder());
  const std::string shared = Lower(GetCommonAppDataFolder());
  const std::string expanded =
      "<?xml version=\"1.0\"?>\n"
      "<profile name=\"color scan\">\n"
      "\t<driver>" +
      windows +
      "twain_32\\norvik\\</driver>\n"
      "\t<table>" +
      shared +
      "vsc_norvik\\default.icm</table>\n"
      "\t<both>" +
      shared + "x;" + windows +
      "y</both>\n"
      "</profile>";
  EXPECT_EQ(ReadFileBytes(path), expanded);
  // The round trip gives the installed text in lower case, LF, no mark, no final line end.
  std::string installed = Lower(FromUtf8(InstalledDescription().substr(3)));
  installed = Utf8(text::ReplaceAll(FromUtf8(installed), L"\r\n", L"\n"));
  installed.pop_back();
  EXPECT_EQ(expanded, installed);
}

TEST(FolderTokens, ExpandLowerCasesEvenWithoutTokens) {
  CTempFolder temp;
  const std::wstring path = temp / L"Plain.XML";  // the extension in capitals counts too
  WriteFileBytes(path, "<A>\r\nNo Tokens Here\r\n</A>\r\n");
  EXPECT_TRUE(ExpandFolderTokens(path));
  EXPECT_EQ(ReadFileBytes(path), "<a>\nno tokens here\n</a>");
}

TEST(FolderTokens, TokensWrittenInCapitalsExpandToo) {
  // The whole text is lower-cased first, so a token written in capitals expands as well.
  CTempFolder temp;
  const std::wstring path = temp / L"caps.xml";
  WriteFileBytes(path, "<%SYSTEMDIR%>a\n<%SharedAppDir%>b");
  ExpandFolderTokens(path);
  EXPECT_EQ(ReadFileBytes(path), Lower(GetWindowsFolder()) + "a\n" + Lower(GetCommonAppDataFolder()) + "b");
}

TEST(FolderTokens, OtherFilesAreNotTouched) {
  CTempFolder temp;
  const std::string original = InstalledDescription();
  for (const wchar_t* name : {L"scan01.xml.bak", L"scan01.profile", L"xml", L"scan01.xmlx"}) {
    const std::wstring path = temp / name;
    WriteFileBytes(path, original);
    EXPECT_TRUE(InsertFolderTokens(path)) << Utf8(name);
    EXPECT_TRUE(ExpandFolderTokens(path)) << Utf8(name);
    EXPECT_EQ(ReadFileBytes(path), original) << Utf8(name);
  }
}

TEST(FolderTokens, MissingFileStaysMissing) {
  CTempFolder temp;
  const std::wstring path = temp / L"absent.xml";
  EXPECT_FALSE(ExpandFolderTokens(path));
  EXPECT_FALSE(InsertFolderTokens(path));
  EXPECT_TRUE(ListTree(temp.Path()).empty());
}

TEST(FolderTokens, ADescriptionTooDeepToSplitIsNotTakenForAnotherFile) {
  // Names are split in parts of at most 255 characters; such a path says nothing about the
  // file's kind, so its rewrite must not pass as done.
  CTempFolder temp;
  std::wstring folder = temp.Path();
  while (folder.size() <= 300) folder += std::wstring(60, L'd') + L"\\";
  const std::wstring path = folder + L"deep.xml";
  WriteFileBytes(path, InstalledDescription());
  EXPECT_FALSE(ExpandFolderTokens(path));
  EXPECT_EQ(ReadFileBytes(path), InstalledDescription());
}

TEST(FolderTokens, ReadOnlyFileIsLeftAsItWas) {
  // The rewrite cannot replace the file: it keeps its old contents instead of being lost.
  CTempFolder temp;
  const std::wstring path = temp / L"locked.xml";
  WriteFileBytes(path, InstalledDescription());
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(InsertFolderTokens(path));
  EXPECT_EQ(ReadFileBytes(path), InstalledDescription());
  EXPECT_FALSE(ExpandFolderTokens(path));
  EXPECT_EQ(ReadFileBytes(path), InstalledDescription());
  const TreeListing listing = ListTree(temp.Path());
  EXPECT_EQ(listing.size(), 1u) << Describe(listing);
}
