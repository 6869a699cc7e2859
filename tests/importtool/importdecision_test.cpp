// The import program's decisions: the silent switch, the version verdicts and the outcome texts.
#include "importdecision.h"

#include <gtest/gtest.h>

TEST(ImportDecision, OnlyTheFirstArgumentCanMakeTheRunSilent) {
  struct Case {
    std::vector<std::wstring> arguments;
    bool silent;
  } cases[] = {
      {{L"pkg.exe", L"/s"}, true},   {{L"pkg.exe", L"/S"}, true},        {{L"pkg.exe", L"/s", L"x"}, true},
      {{L"pkg.exe"}, false},         {{L"pkg.exe", L"-s"}, false},       {{L"pkg.exe", L"s"}, false},
      {{L"pkg.exe", L"/s "}, false}, {{L"pkg.exe", L"x", L"/s"}, false}, {{L"/s"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.silent, IsSilentRun(c.arguments)) << c.arguments.size();
}

TEST(ImportDecision, VersionsChooseTheQuestionOrTheRefusal) {
  struct Case {
    int32_t package, installed;
    bool refuse;
    const wchar_t* text;
  } cases[] = {
      {3, 3, false, L"Are you sure you want to import the 'Onepress' button settings?"},
      {4, 3, false,
       L"The settings to be imported are from an older version of 'Onepress'. Some settings may not be "
       L"imported "
       L"correctly.  \r\nAre you sure you want to continue?"},
      {0, -1, false,
       L"The settings to be imported are from an older version of 'Onepress'. Some settings may not be "
       L"imported "
       L"correctly.  \r\nAre you sure you want to continue?"},
      {2, 3, true,
       L"The settings to be imported are not compatible with the current version of 'Onepress'. \r\nContact "
       L"Norvik to get the correct version of the Export Tool."},
      {-2, -1, true,
       L"The settings to be imported are not compatible with the current version of 'Onepress'. \r\nContact "
       L"Norvik to get the correct version of the Export Tool."},
      // Unknown package version is asked about before any comparison, even against a higher installation.
      {-1, 7, false,
       L"Attempting to import unrecongnized settings, 'Onepress'may not work correctly.  \r\nAre you sure "
       L"you "
       L"want to continue?"},
      {-1, -1, false,
       L"Attempting to import unrecongnized settings, 'Onepress'may not work correctly.  \r\nAre you sure "
       L"you "
       L"want to continue?"},
  };
  for (const auto& c : cases) {
    VersionVerdict verdict = JudgeVersions(c.package, c.installed, L"Onepress");
    EXPECT_EQ(c.refuse, verdict.refuse) << c.package << " " << c.installed;
    EXPECT_EQ(c.text, verdict.text) << c.package << " " << c.installed;
  }
  EXPECT_EQ(L"Are you sure you want to import the '' button settings?", JudgeVersions(1, 1, L"").text);
}

TEST(ImportDecision, SuccessTextAsksForARestartOnlyWhenNeeded) {
  EXPECT_EQ(L"Import successful.  ", SuccessText(L"Onepress", false));
  EXPECT_EQ(L"Import successful.  \r\nExit and restart 'Quillo' before continuing.",
            SuccessText(L"Quillo", true));
}
