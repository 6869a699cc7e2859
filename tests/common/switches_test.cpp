// Command-line arguments read as switches, as both programs read them.
#include "switches.h"

#include <gtest/gtest.h>

#include "testfiles.h"

TEST(Switches, AnArgumentSplitsAtItsFirstColonAndNamesMatchInAnyCase) {
  const struct {
    const wchar_t* argument;
    wchar_t lead;
    const wchar_t* name;
    bool hasValue;
    const wchar_t* value;
  } cases[] = {
      {L"/q", L'/', L"q", false, L""},
      {L"-S", L'-', L"S", false, L""},
      {L"/log:C:\\a b\\x.log ", L'/', L"log", true, L"C:\\a b\\x.log "},
      {L"/out:", L'/', L"out", true, L""},
      {L"/:x", L'/', L"", true, L"x"},
      {L"--s", L'-', L"-s", false, L""},
      {L"/s ", L'/', L"s ", false, L""},
      // No switch at all: no lead, no name.
      {L"/", 0, L"", false, L""},
      {L"-", 0, L"", false, L""},
      {L"s", 0, L"", false, L""},
      {L"", 0, L"", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::Utf8(c.argument));
    // The lead must be '/' or '-' followed by at least one more character; the name runs up to the
    // first ':', and everything after that colon is the value, untrimmed. "--s" therefore has the
    // name "-s", and "/s " keeps its space.
    const cmdline::Switch split = cmdline::SplitSwitch(c.argument);
    EXPECT_EQ(c.lead, split.lead);
    EXPECT_EQ(c.name, split.name);
    EXPECT_EQ(c.hasValue, split.hasValue);
    EXPECT_EQ(c.value, split.value);
  }

  // IsFlag needs a '/' switch with no value, unless its second argument is true, which lets a '-'
  // lead through as well. Is accepts a value but still refuses '-'. Names match in any letter
  // case.
  EXPECT_TRUE(cmdline::SplitSwitch(L"/VERIFY").IsFlag(L"verify"));
  EXPECT_FALSE(cmdline::SplitSwitch(L"/verify:yes").IsFlag(L"verify"));
  EXPECT_TRUE(cmdline::SplitSwitch(L"/verify:yes").Is(L"verify"));
  EXPECT_FALSE(cmdline::SplitSwitch(L"-verify").IsFlag(L"verify"));
  EXPECT_FALSE(cmdline::SplitSwitch(L"-verify").Is(L"verify"));
  EXPECT_TRUE(cmdline::SplitSwitch(L"-Q").IsFlag(L"q", true));
  EXPECT_FALSE(cmdline::SplitSwitch(L"q").IsFlag(L"q", true));
}

TEST(Switches, TheLogSwitchGivesItsFileTrimmed) {
  const struct {
    const wchar_t* argument;
    bool isLog;
    const wchar_t* file;
  } cases[] = {
      {L"/log:C:\\Logs\\a.log", true, L"C:\\Logs\\a.log"},
      {L"/LOG: C:\\my logs\\a b.log \t", true, L"C:\\my logs\\a b.log"},
      {L"/log", true, L""},
      {L"/log:  ", true, L""},
      {L"-log:x.log", false, L""},
      {L"/logfile:x.log", false, L""},
      {L"/log :x.log", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::Utf8(c.argument));
    std::wstring file;
    // Only a '/' switch named exactly "log", in any case, counts; its value is trimmed of spaces
    // and tabs. "/log" with no value still counts and gives an empty file, while "/log :x.log"
    // fails because its name is "log ".
    EXPECT_EQ(c.isLog, cmdline::IsLogSwitch(cmdline::SplitSwitch(c.argument), file));
    EXPECT_EQ(c.file, file);
  }
}
