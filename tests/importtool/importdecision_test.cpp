// The import program's decisions: the silent switch, the window station, the version verdicts,
// what an import would do, the exit codes and the outcome texts.
#include "importdecision.h"

#include <gtest/gtest.h>

// The first element is the program's own path, so {"/s"} alone has no arguments; only the element
// after it counts, matched exactly as /s or -s in either case, whatever follows.
TEST(ImportDecision, OnlyTheFirstArgumentCanMakeTheRunSilent) {
  struct Case {
    std::vector<std::wstring> arguments;
    bool silent;
  } cases[] = {
      {{L"pkg.exe", L"/s"}, true},        {{L"pkg.exe", L"/S"}, true},   {{L"pkg.exe", L"/s", L"x"}, true},
      {{L"pkg.exe", L"-s"}, true},        {{L"pkg.exe", L"-S"}, true},   {{L"pkg.exe"}, false},
      {{L"pkg.exe", L"s"}, false},        {{L"pkg.exe", L"/s "}, false}, {{L"pkg.exe", L"x", L"/s"}, false},
      {{L"pkg.exe", L"x", L"-s"}, false}, {{L"pkg.exe", L"--s"}, false}, {{L"/s"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.silent, IsSilentRun(c.arguments)) << c.arguments.size();
}

// Read from the table: equal versions ask the plain question, a package above the installation
// asks with a warning, one below is refused, and an unknown package version, −1, asks its own
// question whatever is installed; texts are compared exactly, spaces and \r\n included.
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
  // An empty application name leaves the quotes empty.
  EXPECT_EQ(L"Are you sure you want to import the '' button settings?", JudgeVersions(1, 1, L"").text);
}

TEST(ImportDecision, SuccessTextAsksForARestartOnlyWhenNeeded) {
  // The two trailing spaces are part of the text and kept even when no restart line follows.
  EXPECT_EQ(L"Import successful.  ", SuccessText(L"Onepress", false));
  EXPECT_EQ(L"Import successful.  \r\nExit and restart 'Quillo' before continuing.",
            SuccessText(L"Quillo", true));
}

// Cases show the station name matched without regard to case but whole, so "WinSta0-extra" fails;
// among the flags only the visible bit decides, so 0x100 changes nothing, and an empty name never
// qualifies.
TEST(ImportDecision, OnlyAVisibleInteractiveStationHasAPersonToAsk) {
  const unsigned long visible = 0x0001;  // WSF_VISIBLE
  struct Case {
    const wchar_t* station;
    unsigned long flags;
    bool interactive;
  } cases[] = {
      {L"WinSta0", visible, true},
      {L"winsta0", visible | 0x100, true},
      {L"WinSta0", 0, false},                 // the interactive station, hidden
      {L"Service-0x0-3e7$", visible, false},  // a service as the local system account
      {L"Service-0x0-3e7$", 0, false},
      {L"WinSta0-extra", visible, false},
      {L"", visible, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.interactive, IsInteractiveStation(c.station, c.flags)) << testing::PrintToString(c.station);
}

// With true the exit code is the Windows Installer code, with false the status's own number;
// kImportFailed and kImportNotRestored both map to 1603.
TEST(ImportDecision, EachStatusHasItsWindowsInstallerCode) {
  const std::pair<ImportExitCode, int> codes[] = {
      {kImported, 0},
      {kImportFailed, 1603},
      {kImportRefused, 1620},
      {kImportDeclined, 1602},
      {kImportNotRestored, 1603},
      {kImportBusy, 1618},
      {kImportNewerInstalled, 1638},
      {kImportBadSwitches, 1639},
      {kImportNotApplicable, 1642},
  };
  for (const auto& [status, code] : codes) {
    EXPECT_EQ(code, MsiCodeFor(status)) << status;
    EXPECT_EQ(code, ExitCodeFor(status, true)) << status;
    EXPECT_EQ(int(status), ExitCodeFor(status, false)) << status;
  }
}

// The base facts are an importable package with versions equal; each case changes a few fields,
// and older and newer hold the refusal text for 2 against 3 and the warning question for 3 against
// nothing installed.
TEST(ImportDecision, TheForecastMeetsTheChecksInTheImportsOrder) {
  ImportFacts sound;
  sound.importable = true;
  sound.packageVersion = 3;
  sound.installedVersion = 3;
  sound.applicationName = L"Onepress";
  const std::wstring equal = L"Are you sure you want to import the 'Onepress' button settings?";
  const std::wstring older = JudgeVersions(2, 3, L"Onepress").text;
  const std::wstring newer = JudgeVersions(3, -1, L"Onepress").text;
  struct Case {
    const char* what;
    void (*change)(ImportFacts&);
    ImportExitCode status;
    std::wstring text;
  } cases[] = {
      {"sound", [](ImportFacts&) {}, kImported, equal},
      {"damaged first",
       [](ImportFacts& f) {
         // A damaged package is refused even though the installation is unreadable and
         // /ifinstalled is set, so damage is checked first.
         f.importable = false;
         f.installedReadable = false;
         f.ifInstalled = true;
       },
       kImportRefused, kDamagedPackageText},
      {"unreadable before /ifinstalled",
       [](ImportFacts& f) {
         // An unreadable installation fails before /ifinstalled can turn the run into not
         // applicable.
         f.installedReadable = false;
         f.installedVersion = -1;
         f.ifInstalled = true;
       },
       kImportFailed, kExtractFailedText},
      {"none installed, /ifinstalled",
       [](ImportFacts& f) {
         f.installedVersion = -1;
         f.ifInstalled = true;
       },
       kImportNotApplicable, L""},
      {"none installed", [](ImportFacts& f) { f.installedVersion = -1; }, kImported, newer},
      {"installed, /ifinstalled", [](ImportFacts& f) { f.ifInstalled = true; }, kImported, equal},
      {"installed newer", [](ImportFacts& f) { f.packageVersion = 2; }, kImportNewerInstalled, older},
      {"installed newer, /ifinstalled",
       [](ImportFacts& f) {
         // /ifinstalled does not turn the refusal of an older package into anything else.
         f.packageVersion = 2;
         f.ifInstalled = true;
       },
       kImportNewerInstalled, older},
  };
  for (const Case& c : cases) {
    ImportFacts facts = sound;
    c.change(facts);
    const ImportForecast forecast = ForecastImport(facts);
    EXPECT_EQ(c.status, forecast.status) << c.what;
    EXPECT_EQ(c.text, forecast.text) << c.what;
  }
}

TEST(ImportDecision, ACheckNeverSaysImported) {
  // Walks every integer from kImported to kImportNotApplicable, so the statuses are taken to be
  // numbered without gaps; in check mode no text may contain "imported", and no status may fall
  // back to "unknown".
  for (int status = kImported; status <= kImportNotApplicable; ++status) {
    const std::wstring checked = OutcomeText(ImportExitCode(status), true);
    EXPECT_EQ(std::wstring::npos, checked.find(L"imported")) << testing::PrintToString(checked);
    EXPECT_NE(OutcomeText(ImportExitCode(status)), L"unknown") << status;
  }
  EXPECT_EQ(L"imported", OutcomeText(kImported));
  EXPECT_EQ(L"an import would go ahead", OutcomeText(kImported, true));
}
