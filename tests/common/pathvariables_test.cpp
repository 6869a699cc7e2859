// %NAME% path variables and the folder-token substitutions of profile texts.
#include <gtest/gtest.h>

#include "foldertext.h"

TEST(PathVariables, ExpandExamples) {
  CPathVariables variables;
  variables.SetVariable(L"SettingsDir", L"D:\\Data ");
  variables.SetVariable(L"onepressdir", L"  C:\\Program Files\\Onepress\\");
  struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"%settingsdir%profiles", L"D:\\Data\\PROFILES\\"},
      {L"%ONEPRESSDIR%Settings\\", L"C:\\Program Files\\Onepress\\SETTINGS\\"},
      {L"", L""},
      {L"   ", L""},
      {L"%OTHER%x", L"%OTHER%X\\"},
      {L"%SettingsDir%%SettingsDir%", L"D:\\Data\\D:\\Data\\"},
      {L" %SETTINGSDIR% ", L"D:\\Data\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(variables.Expand(c.in), c.out) << c.in;
}

TEST(PathVariables, ValuesAreStoredTrimmedAndReplacedByName) {
  CPathVariables variables;
  variables.SetVariable(L"Dir", L"c:\\first");
  variables.SetVariable(L"DIR", L" c:\\Mixed\\Case ");  // same name: replaces
  variables.SetVariable(L"Empty", L"  ");
  EXPECT_EQ(variables.Expand(L"%dir%"), L"c:\\Mixed\\Case\\");  // the value keeps its case
  EXPECT_EQ(variables.Expand(L"%EMPTY%rest"), L"REST\\");
}

TEST(PathVariables, ValuesAreNotExpandedRecursively) {
  // Names are applied in ascending order; a token brought in by a value is replaced
  // only when written in upper case and its name sorts later.
  CPathVariables later;
  later.SetVariable(L"A", L"%B%");
  later.SetVariable(L"B", L"bee");
  EXPECT_EQ(later.Expand(L"%a%x"), L"bee\\\\X\\");

  CPathVariables earlier;
  earlier.SetVariable(L"B", L"%A%");
  earlier.SetVariable(L"A", L"x");
  EXPECT_EQ(earlier.Expand(L"%B%"), L"%A%\\");

  CPathVariables lowerCase;
  lowerCase.SetVariable(L"A", L"%b%");
  lowerCase.SetVariable(L"B", L"bee");
  EXPECT_EQ(lowerCase.Expand(L"%A%"), L"%b%\\");
}

TEST(FolderTokens, InsertReplacesTheMachineFoldersInLowerCase) {
  const std::wstring windows = L"C:\\WINDOWS\\", shared = L"C:\\ProgramData\\";
  std::wstring text =
      L"<Profile Name=\"Scan\">\r\n<Driver>C:\\Windows\\twain_32\\x.ds</Driver>\r\n"
      L"<Data>c:\\programdata\\Vendor\\profiles\\a.profile</Data></Profile>";
  EXPECT_EQ(InsertFolderTokensInText(text, windows, shared),
            L"<profile name=\"scan\">\r\n<driver><%systemdir%>twain_32\\x.ds</driver>\r\n"
            L"<data><%sharedappdir%>vendor\\profiles\\a.profile</data></profile>");
  // Nothing to replace: the text still comes out in lower case.
  EXPECT_EQ(InsertFolderTokensInText(L"<A>Value</A>", windows, shared), L"<a>value</a>");
}

TEST(FolderTokens, ExpandReplacesTheTokensByTheLowerCaseFolders) {
  const std::wstring windows = L"C:\\WINDOWS\\", shared = L"C:\\ProgramData\\";
  EXPECT_EQ(ExpandFolderTokensInText(L"<D><%SystemDir%>Twain_32</D><%sharedappdir%>X<%systemdir%>", windows,
                                     shared),
            L"<d>c:\\windows\\twain_32</d>c:\\programdata\\xc:\\windows\\");
  EXPECT_EQ(ExpandFolderTokensInText(L"<A>No Token</A>", windows, shared), L"<a>no token</a>");
}

TEST(FolderTokens, InsertThenExpandGivesTheLowerCaseText) {
  const std::wstring windows = L"C:\\Windows\\", shared = L"C:\\ProgramData\\";
  std::wstring text = L"<P>C:\\WINDOWS\\twain_32 and C:\\ProgramData\\Vendor</P>\r\n<Q/>";
  std::wstring tokens = InsertFolderTokensInText(text, windows, shared);
  EXPECT_EQ(tokens.find(L"c:\\"), std::wstring::npos);
  EXPECT_EQ(ExpandFolderTokensInText(tokens, windows, shared),
            L"<p>c:\\windows\\twain_32 and c:\\programdata\\vendor</p>\r\n<q/>");
}

TEST(FolderTokens, TheWindowsFolderIsReplacedFirst) {
  // When one folder lies inside the other, the order decides which token wins.
  EXPECT_EQ(InsertFolderTokensInText(L"c:\\win\\data\\x", L"c:\\win\\", L"c:\\win\\data\\"),
            L"<%systemdir%>data\\x");
  // No folders known: the text is only lower-cased, the tokens are removed on expansion.
  EXPECT_EQ(InsertFolderTokensInText(L"A", L"", L""), L"a");
  EXPECT_EQ(ExpandFolderTokensInText(L"<%systemdir%>A", L"", L""), L"a");
}
