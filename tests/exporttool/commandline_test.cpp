// Parsing the switches of a command-line export into the dialog's options.
#include "commandline.h"

#include <gtest/gtest.h>

namespace {

// Copies the wide literals into the vector of std::wstring that the parsing functions take.
std::vector<std::wstring> Args(std::initializer_list<const wchar_t*> list) {
  return std::vector<std::wstring>(list.begin(), list.end());
}

TEST(CommandLine, MalformedArgumentsAreRefused) {
  // Every row must be refused with a non-empty error. Together they show that /out is required
  // once with a non-empty value and that switches start with a slash. Each switch may appear once,
  // and numbers must be positive and fit. /allow with /deny, or /shared with /peruser, cannot be
  // combined.
  const std::initializer_list<const wchar_t*> cases[] = {
      {},                                             // no /out
      {L"/dat"},                                      // still no /out
      {L"/out:"},                                     // empty file name
      {L"/out:a.exe", L"/out:b.exe"},                 // twice
      {L"/out:a.exe", L"/bogus"},                     // unknown switch
      {L"/out:a.exe", L"loose"},                      // not a switch
      {L"/out:a.exe", L"-dat"},                       // switches begin with a slash
      {L"/out:a.exe", L"/buttons"},                   // missing number
      {L"/out:a.exe", L"/buttons:0"},                 // not a button count
      {L"/out:a.exe", L"/buttons:x"},                 //
      {L"/out:a.exe", L"/buttons:-3"},                //
      {L"/out:a.exe", L"/buttons:99999999999"},       // no overflow
      {L"/out:a.exe", L"/allow:3;x"},                 // not a number
      {L"/out:a.exe", L"/allow", L"/deny"},           // contradiction
      {L"/out:a.exe", L"/deny:3"},                    // deny takes no list
      {L"/out:a.exe", L"/shared", L"/peruser"},       // contradiction
      {L"/out:a.exe", L"/flyby"},                     // needs a mode
      {L"/out:a.exe", L"/flyby:loud"},                //
      {L"/out:a.exe", L"/dat:yes"},                   // takes no value
      {L"/out:a.exe", L"/current", L"/current"},      // twice
      {L"/out:a.exe", L"/log"},                       // no log file
      {L"/out:a.exe", L"/log:"},                      //
      {L"/out:a.exe", L"/log:  "},                    //
      {L"/out:a.exe", L"/log:a.log", L"/log:b.log"},  // twice
  };
  for (const auto& c : cases) {
    ExportRequest request;
    std::wstring error;
    auto args = Args(c);
    std::wstring shown;
    // Joins the arguments with spaces and narrows them, so a failing row is printed.
    for (const auto& a : args) shown += a + L" ";
    EXPECT_FALSE(ParseExportArguments(args, request, error)) << std::string(shown.begin(), shown.end());
    EXPECT_FALSE(error.empty());
  }
}

// FindLogPath reads the raw arguments on its own, so the log path is known even when parsing
// fails. The rows show the switch name matched regardless of case, the value trimmed of spaces,
// and an empty value giving an empty path.
TEST(CommandLine, TheLogFileIsFoundAlsoBesideARefusedSwitch) {
  const struct {
    std::initializer_list<const wchar_t*> switches;
    const wchar_t* logPath;  // what the early look-up gives
    bool parsed;
  } cases[] = {
      {{L"/out:a.exe", L"/log:C:\\logs\\export.log"}, L"C:\\logs\\export.log", true},
      {{L"/LOG: x y.log ", L"/out:a.exe"}, L"x y.log", true},
      {{L"/out:a.exe"}, L"", true},
      {{L"/bogus", L"/log:C:\\e.log", L"/out:a.exe"}, L"C:\\e.log", false},
      {{L"/out:a.exe", L"/log:"}, L"", false},
  };
  for (const auto& c : cases) {
    auto args = Args(c.switches);
    ExportRequest request;
    std::wstring error;
    EXPECT_EQ(ParseExportArguments(args, request, error), c.parsed);
    EXPECT_EQ(FindLogPath(args), c.logPath);
  }
  EXPECT_NE(ExportUsageText().find(L"/log:<file>"), std::wstring::npos);
}

TEST(CommandLine, ThePackageIsFoundEarlyAsWell) {
  // The log is judged against the package before the switches are parsed.
  const auto refused = Args({L"/bogus", L"/out: C:\\p\\a ", L"/DAT"});
  // The value is trimmed and found although /bogus makes the whole line invalid, and HasSwitch
  // matches "/DAT" regardless of case.
  EXPECT_EQ(FindSwitchValue(refused, L"out"), L"C:\\p\\a");
  EXPECT_TRUE(HasSwitch(refused, L"dat"));
  const auto valued = Args({L"/dat:x", L"/out:"});
  // A switch given with a value does not count for HasSwitch, but FindSwitchValue still returns
  // that value.
  EXPECT_FALSE(HasSwitch(valued, L"dat"));
  EXPECT_EQ(FindSwitchValue(valued, L"out"), L"");
  EXPECT_EQ(FindSwitchValue(valued, L"dat"), L"x");
}

TEST(CommandLine, HelpNeedsNoOutput) {
  ExportRequest request;
  std::wstring error;
  // "/?" alone parses without /out and sets help.
  ASSERT_TRUE(ParseExportArguments(Args({L"/?"}), request, error));
  EXPECT_TRUE(request.help);
  EXPECT_NE(ExportUsageText().find(L"/out:<file>"), std::wstring::npos);
}

// Each case: the switches after /out, the model's button count, and the options
// that the dialog would hold had the same choices been made there.
struct OptionsCase {
  // Switches appended after the fixed /out argument.
  std::initializer_list<const wchar_t*> switches;
  int buttonCount;
  // A plain function pointer, which the captureless lambdas below convert to; it edits the
  // defaults into the expected options.
  void (*expected)(ButtonOptions&);
};

const OptionsCase kOptionsCases[] = {
    {{}, 9, [](ButtonOptions&) {}},
    {{L"/DAT"}, 9, [](ButtonOptions& o) { o.selfRunning = false; }},
    {{L"/buttons:5"}, 9, [](ButtonOptions& o) { o.selectedNumber = 5; }},
    {{L"/allow"}, 20, [](ButtonOptions& o) { o.usersAccess = true; }},
    {{L"/allow:3;7", L"/buttons:12"},
     20,
     [](ButtonOptions& o) {
       o.usersAccess = true;
       o.selectedNumber = 12;
       // "/allow:3;7" names buttons from 1, so indexes 2 and 6 are cleared; /buttons sets the
       // chosen number independently.
       o.buttonAllowed[2] = o.buttonAllowed[6] = false;
     }},
    {{L"/allow:8,2;"},
     9,
     [](ButtonOptions& o) {
       o.usersAccess = true;
       // Commas and semicolons both separate, order does not matter, and a trailing separator is
       // accepted: buttons 8 and 2 become indexes 7 and 1.
       o.buttonAllowed[1] = o.buttonAllowed[7] = false;
     }},
    {{L"/deny"},
     9,
     [](ButtonOptions& o) {
       // /deny implies users' access, matching the dialog, where deny is enabled only with that
       // box checked.
       o.usersAccess = true;
       o.allowModify = false;
       o.denyModify = true;
     }},
    {{L"/shared"}, 9, [](ButtonOptions& o) { o.maintain = o.shared = true; }},
    {{L"/peruser"}, 9, [](ButtonOptions& o) { o.maintain = true; }},
    {{L"/flyby:show"}, 9, [](ButtonOptions& o) { o.flyBy = true; }},
    {{L"/FlyBy:Suppress"}, 9, [](ButtonOptions& o) { o.flyBy = o.suppressProgress = true; }},
    {{L"/namingonly"}, 9, [](ButtonOptions& o) { o.fileNamingOnly = o.useMySettings = true; }},
    {{L"/current"}, 9, [](ButtonOptions& o) { o.useMySettings = true; }},
};

TEST(CommandLine, SwitchesGiveTheDialogsOptions) {
  for (const auto& c : kOptionsCases) {
    auto args = Args({L"/out:C:\\out\\pack.exe"});
    for (const wchar_t* s : c.switches) args.push_back(s);
    std::wstring shown;
    for (const auto& a : args) shown += a + L" ";
    SCOPED_TRACE(std::string(shown.begin(), shown.end()));

    ExportRequest request;
    std::wstring error;
    ASSERT_TRUE(ParseExportArguments(args, request, error));
    EXPECT_EQ(request.outputPath, L"C:\\out\\pack.exe");
    ButtonOptions options;
    // The model's button count is given here, not at parsing, and button numbers are checked
    // against it.
    ASSERT_TRUE(MakeButtonOptions(request, c.buttonCount, options, error));
    ButtonOptions expected = DefaultButtonOptions(c.buttonCount);
    c.expected(expected);
    // Compared through the record and the package form, which is all the options decide.
    auto describe = [](const ButtonOptions& o) {
      std::wstring d;
      for (const auto& s : BuildButtonConfiguration(o)) d += s.section + L"|" + s.key + L"=" + s.value + L";";
      return d + (AllUsersShare(o) ? L"shared" : L"") + (o.selfRunning ? L"exe" : L"dat");
    };
    std::wstring got = describe(options), want = describe(expected);
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
    EXPECT_EQ(options.maintain, expected.maintain);
    EXPECT_EQ(options.flyBy, expected.flyBy);
  }
}

// A button number is accepted only from 1 to the model's count: /buttons:10 and /allow:10 fail on
// nine buttons, /allow:21 on twenty, and /allow:0 fails too. Parsing itself accepts them all.
TEST(CommandLine, ButtonNumbersMustExistOnTheModel) {
  const struct {
    std::initializer_list<const wchar_t*> switches;
    int buttonCount;
    bool ok;
  } cases[] = {
      {{L"/buttons:9"}, 9, true}, {{L"/buttons:10"}, 9, false},  {{L"/buttons:20"}, 20, true},
      {{L"/allow:9"}, 9, true},   {{L"/allow:10"}, 9, false},    {{L"/allow:0"}, 9, false},
      {{L"/allow:20"}, 20, true}, {{L"/allow:1;21"}, 20, false},
  };
  for (const auto& c : cases) {
    auto args = Args({L"/out:x.dat"});
    for (const wchar_t* s : c.switches) args.push_back(s);
    ExportRequest request;
    std::wstring error;
    ASSERT_TRUE(ParseExportArguments(args, request, error));
    ButtonOptions options;
    EXPECT_EQ(MakeButtonOptions(request, c.buttonCount, options, error), c.ok)
        << std::wstring(*c.switches.begin()).size() << " " << c.buttonCount;
    // The error is filled exactly when MakeButtonOptions refuses.
    EXPECT_EQ(error.empty(), c.ok);
  }
}

}  // namespace
