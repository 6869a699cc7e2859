// Runs nobody watches: the switches of the command line, and a question that cannot be asked.
#include <gtest/gtest.h>

#include "hostilepackages.h"
#include "importdecision.h"
#include "importrun.h"
#include "importswitches.h"
#include "installfixture.h"
#include "scannermodel.h"
#include "testfiles.h"

namespace {

using Args = std::vector<std::wstring>;

const wchar_t kNoFile[] = L"The switch /log needs a file name, as in /log:C:\\Logs\\import.log.";
const wchar_t kTwice[] = L"The switch /log is given twice.";

// Blocks the creation of the confirmation dialog on this thread, as a system short of window
// resources (or a session without a desktop) would.
LRESULT CALLBACK RefuseQuestionWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (!IS_INTRESOURCE(create->lpszName) && std::wstring(create->lpszName) == L"Import Settings") return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST(ImportSwitches, SwitchesStandAnywhereAndCombineWhileSlashSCountsOnlyFirst) {
  struct Case {
    Args arguments;  // after the program
    bool silent, quiet, verify, help;
    std::wstring log;
    Args ignored;
    std::wstring error;
  } cases[] = {
      {{}, false, false, false, false, L"", {}, L""},
      {{L"/s"}, true, false, false, false, L"", {}, L""},
      {{L"/S", L"/log:C:\\logs\\ops.log"}, true, false, false, false, L"C:\\logs\\ops.log", {}, L""},
      {{L"/q", L"/log:C:\\logs\\ops.log"}, true, true, false, false, L"C:\\logs\\ops.log", {}, L""},
      {{L"/LOG:C:\\logs\\ops.log", L"/Q"}, true, true, false, false, L"C:\\logs\\ops.log", {}, L""},
      {{L"/s", L"/q"}, true, true, false, false, L"", {}, L""},
      {{L"/verify", L"/q"}, true, true, true, false, L"", {}, L""},
      {{L"/Verify"}, false, false, true, false, L"", {}, L""},
      {{L"/?"}, false, false, false, true, L"", {}, L""},
      {{L"/log:C:\\my logs\\a b.log "}, false, false, false, false, L"C:\\my logs\\a b.log", {}, L""},
      // The first version's rules: "/s" elsewhere and unknown arguments are ignored, and noted.
      {{L"/log:C:\\x.log", L"/s"}, false, false, false, false, L"C:\\x.log", {L"/s"}, L""},
      {{L"-s", L"s", L"/s "}, false, false, false, false, L"", {L"-s", L"s", L"/s "}, L""},
      {{L"/s", L"/s", L"/quiet", L"-q", L"/logfile:x", L"/q:1", L"/verify:yes"},
       true,
       false,
       false,
       false,
       L"",
       {L"/s", L"/quiet", L"-q", L"/logfile:x", L"/q:1", L"/verify:yes"},
       L""},
      // A log that goes nowhere, or to two places, is refused.
      {{L"/q", L"/log:"}, true, true, false, false, L"", {}, kNoFile},
      {{L"/log"}, false, false, false, false, L"", {}, kNoFile},
      {{L"/s", L"/log:  ", L"/x"}, true, false, false, false, L"", {L"/x"}, kNoFile},
      {{L"/log:a.log", L"/log:b.log"}, false, false, false, false, L"a.log", {}, kTwice},
      {{L"/log:", L"/log:b.log"}, false, false, false, false, L"", {}, kNoFile},
      {{L"/?", L"/log:"}, false, false, false, true, L"", {}, kNoFile},
  };
  for (const Case& c : cases) {
    Args arguments = {L"OPSettings.exe"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string trace;
    for (const std::wstring& a : c.arguments) trace += " [" + testsupport::Utf8(a) + "]";
    SCOPED_TRACE(trace);
    const ImportSwitches s = ParseImportArguments(arguments);
    EXPECT_EQ(c.silent, s.silent);
    EXPECT_EQ(c.quiet, s.quiet);
    EXPECT_EQ(c.verify, s.verify);
    EXPECT_EQ(c.help, s.help);
    EXPECT_EQ(c.log, s.logPath);
    EXPECT_EQ(c.ignored, s.ignored);
    EXPECT_EQ(c.error, s.error);
  }
  // Without even the program's name.
  EXPECT_FALSE(ParseImportArguments({}).silent);
}

TEST(ImportQuestion, AQuestionThatCannotBeShownFailsTheImportInsteadOfAnsweringNo) {
  testsupport::CTempFolder packages;
  const testsupport::Installation install = testsupport::LayOutInstallation(
      testsupport::TypicalInstallation(g_scannerModel->GetByKey(hostile::kSoundModel), L""));
  const std::wstring package = packages / L"package.dat";
  testsupport::WriteFileBytes(package, hostile::WriteSoundPackage(packages.Path()));
  const testsupport::TreeListing before = MachineListing(install, packages.Path());

  HHOOK refuse = SetWindowsHookExW(WH_CBT, RefuseQuestionWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, refuse);
  // Were the question shown, it would be answered "Yes".
  const ImportOutcome outcome = RunImport(package, false, IDOK);
  UnhookWindowsHookEx(refuse);

  EXPECT_EQ(kImportFailed, outcome.status);
  EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, outcome.boxes);
  EXPECT_TRUE(outcome.questions.empty());
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_EQ("", testsupport::Difference(before, MachineListing(install, packages.Path())));
}
