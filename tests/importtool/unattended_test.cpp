// Runs nobody watches: the switches of the command line, a question that cannot be asked, the
// statuses the outcomes end with, and a run that has no desktop to show anything on.
#include <gtest/gtest.h>

#include <thread>

#include "handle.h"
#include "hostilepackages.h"
#include "importdecision.h"
#include "importrun.h"
#include "importswitches.h"
#include "installfixture.h"
#include "mainapp.h"
#include "scannermodel.h"
#include "testfiles.h"
#include "text.h"

namespace {

using Args = std::vector<std::wstring>;

// These refusal texts are expected word for word in ImportSwitches::error and in the boxes of the
// status table below.
const wchar_t kNoFile[] = L"The switch /log needs a file name, as in /log:C:\\Logs\\import.log.";
const wchar_t kTwice[] = L"The switch /log is given twice.";
const wchar_t kBadWait[] = L"The switch /wait needs a number of seconds from 0 to 86400, as in /wait:300.";

// Blocks the creation of the confirmation dialog on this thread, as a system short of window
// resources (or a session without a desktop) would.
LRESULT CALLBACK RefuseQuestionWindow(int code, WPARAM wParam, LPARAM lParam) {
  // A WH_CBT hook that returns nonzero for HCBT_CREATEWND stops the window from being created, so
  // the dialog never appears.
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    // The window name may be an integer resource instead of a string, so IS_INTRESOURCE guards the
    // comparison. Only a window titled "Import Settings" is refused.
    if (!IS_INTRESOURCE(create->lpszName) && std::wstring(create->lpszName) == L"Import Settings") return 1;
  }
  // Every other window creation and every other hook code goes on as usual.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST(ImportSwitches, SwitchesStandAnywhereAndCombineWhileSlashSCountsOnlyFirst) {
  // The rows show the following rules. Quiet always implies silent. Switch names ignore case and
  // take "-" as well as "/". The log path and the wait value are trimmed of spaces. Leading zeros
  // in the wait are read, and the wait must be 0 to 86400 without wrapping. Repeating /q or /quiet
  // is accepted, but repeating /log or /wait is an error that keeps the first value. The first
  // error found is the one reported, while parsing goes on, so later switches and ignored
  // arguments are still recorded. A switch counts only under its exact name, or the name followed
  // by a colon.
  struct Case {
    Args arguments;  // after the program
    bool silent, quiet, verify, help;
    std::wstring log;
    Args ignored;
    std::wstring error;
    bool msiCodes = false, ifInstalled = false;
    // Rows that leave the wait out expect kDefaultWaitSeconds.
    unsigned wait = kDefaultWaitSeconds;
  } cases[] = {
      {{}, false, false, false, false, L"", {}, L""},
      {{L"/s"}, true, false, false, false, L"", {}, L""},
      {{L"-S"}, true, false, false, false, L"", {}, L""},
      {{L"/S", L"/log:C:\\logs\\ops.log"}, true, false, false, false, L"C:\\logs\\ops.log", {}, L""},
      {{L"/q", L"/log:C:\\logs\\ops.log"}, true, true, false, false, L"C:\\logs\\ops.log", {}, L""},
      {{L"/LOG:C:\\logs\\ops.log", L"/Q"}, true, true, false, false, L"C:\\logs\\ops.log", {}, L""},
      {{L"/s", L"/q"}, true, true, false, false, L"", {}, L""},
      {{L"/verify", L"/q"}, true, true, true, false, L"", {}, L""},
      {{L"/Verify"}, false, false, true, false, L"", {}, L""},
      {{L"/?"}, false, false, false, true, L"", {}, L""},
      {{L"/log:C:\\my logs\\a b.log "}, false, false, false, false, L"C:\\my logs\\a b.log", {}, L""},
      // The spellings deployment tools use for quiet, anywhere.
      {{L"/log:x.log", L"/quiet"}, true, true, false, false, L"x.log", {}, L""},
      {{L"/QN"}, true, true, false, false, L"", {}, L""},
      {{L"/verify", L"-q"}, true, true, true, false, L"", {}, L""},
      {{L"/MsiCodes", L"/ifinstalled", L"/wait:0"}, false, false, false, false, L"", {}, L"", true, true, 0},
      {{L"/WAIT: 86400 ", L"/s"}, false, false, false, false, L"", {L"/s"}, L"", false, false, 86400},
      {{L"/wait:00300"}, false, false, false, false, L"", {}, L"", false, false, 300},
      // The first version's rules: "/s" elsewhere and unknown arguments are ignored, and noted.
      {{L"/log:C:\\x.log", L"/s"}, false, false, false, false, L"C:\\x.log", {L"/s"}, L""},
      {{L"/log:C:\\x.log", L"-s"}, false, false, false, false, L"C:\\x.log", {L"-s"}, L""},
      {{L"s", L"/s ", L"--s"}, false, false, false, false, L"", {L"s", L"/s ", L"--s"}, L""},
      {{L"/s", L"/s", L"/quiet", L"-q", L"/logfile:x", L"/q:1", L"/verify:yes", L"/waitfor:3"},
       true,
       true,
       false,
       false,
       L"",
       {L"/s", L"/logfile:x", L"/q:1", L"/verify:yes", L"/waitfor:3"},
       L""},
      // A log that goes nowhere, or to two places, and a wait that is not a number of seconds
      // from 0 to a day, are refused.
      {{L"/q", L"/log:"}, true, true, false, false, L"", {}, kNoFile},
      {{L"/log"}, false, false, false, false, L"", {}, kNoFile},
      {{L"/s", L"/log:  ", L"/x"}, true, false, false, false, L"", {L"/x"}, kNoFile},
      {{L"/log:a.log", L"/log:b.log"}, false, false, false, false, L"a.log", {}, kTwice},
      {{L"/log:", L"/log:b.log"}, false, false, false, false, L"", {}, kNoFile},
      {{L"/?", L"/log:"}, false, false, false, true, L"", {}, kNoFile},
      {{L"/wait:86401"}, false, false, false, false, L"", {}, kBadWait},
      {{L"/wait:-1"}, false, false, false, false, L"", {}, kBadWait},
      {{L"/wait:5s"}, false, false, false, false, L"", {}, kBadWait},
      {{L"/wait:4294967296"}, false, false, false, false, L"", {}, kBadWait},
      {{L"/wait"}, false, false, false, false, L"", {}, kBadWait},
      {{L"/q", L"/wait:"}, true, true, false, false, L"", {}, kBadWait},
      {{L"/wait:1", L"/wait:2"},
       false,
       false,
       false,
       false,
       L"",
       {},
       L"The switch /wait is given twice.",
       false,
       false,
       1},
      {{L"/wait:x", L"/log:"}, false, false, false, false, L"", {}, kBadWait},
  };
  for (const Case& c : cases) {
    // The program name comes first, as argv[0] would. The parser skips it, so "/s" counts as
    // silent only when it is the first of c.arguments.
    Args arguments = {L"OPSettings.exe"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string trace;
    // Converting to UTF-8 makes each failure message show its arguments in brackets, so trailing
    // spaces stay visible.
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
    EXPECT_EQ(c.msiCodes, s.msiCodes);
    EXPECT_EQ(c.ifInstalled, s.ifInstalled);
    EXPECT_EQ(c.wait, s.waitSeconds);
  }
  // Without even the program's name.
  EXPECT_FALSE(ParseImportArguments({}).silent);
}

// Only the /s and -s spellings get the explanation, whatever their case. Any other ignored
// argument is noted without a reason.
TEST(ImportSwitches, TheLogSaysWhyASilentSwitchOutOfPlaceWasNotTaken) {
  for (const wchar_t* argument : {L"/s", L"-S"})
    EXPECT_EQ(
        L"Ignored argument: " + std::wstring(argument) +
            L" (not taken as silent: as in the first version of the program, /s and -s count only as the "
            L"first argument; /q counts in any position)",
        IgnoredArgumentLine(argument));
  EXPECT_EQ(L"Ignored argument: /x", IgnoredArgumentLine(L"/x"));
}

// The package matches the installed model, so the import would reach its confirmation question.
// The hook makes that question impossible to show.
TEST(ImportQuestion, AQuestionThatCannotBeShownFailsTheImportInsteadOfAnsweringNo) {
  testsupport::CTempFolder packages;
  const testsupport::Installation install = testsupport::LayOutInstallation(
      testsupport::TypicalInstallation(g_scannerModel->GetByKey(hostile::kSoundModel), L""));
  const std::wstring package = packages / L"package.dat";
  testsupport::WriteFileBytes(package, hostile::WriteSoundPackage(packages.Path()));
  const testsupport::TreeListing before = MachineListing(install, packages.Path());

  // The hook is set for this thread only, so the test relies on RunImport creating its question
  // window on the calling thread.
  HHOOK refuse = SetWindowsHookExW(WH_CBT, RefuseQuestionWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, refuse);
  // Were the question shown, it would be answered "Yes".
  const ImportOutcome outcome = RunImport(package, false, IDOK);
  // Unhooking at once keeps later tests on this thread from having their "Import Settings" windows
  // blocked.
  UnhookWindowsHookEx(refuse);

  // The run fails instead of ending as "answered No" (status 3). Only the extraction-failed box is
  // shown, nothing is extracted, and the machine is left unchanged.
  EXPECT_EQ(kImportFailed, outcome.status);
  EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, outcome.boxes);
  EXPECT_TRUE(outcome.questions.empty());
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_EQ("", testsupport::Difference(before, MachineListing(install, packages.Path())));
}

namespace {

// A machine with the sound package's model installed (settings version 3, the application itself
// absent: its leftover settings count as installed), and packages of it in a folder of their own.
class ImportStatuses : public ::testing::Test {
 protected:
  // packages_ is declared first, so it is built before install_. Each test gets a fresh
  // installation and a fresh folder.
  ImportStatuses()
      : install_(testsupport::LayOutInstallation(
            testsupport::TypicalInstallation(g_scannerModel->GetByKey(hostile::kSoundModel), L""))) {}

  // Writing under a fixed name replaces the earlier file, so each case of a loop can reuse the
  // same path.
  std::wstring Package(const wchar_t* name, const std::string& bytes) {
    const std::wstring path = packages_ / name;
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }
  // With the defaults, the package matches the installed model and version.
  std::wstring Sound(int32_t version = hostile::kSoundVersion, const wchar_t* model = hostile::kSoundModel) {
    return Package(L"sound.dat", hostile::Assemble(hostile::SoundEntries(), model, version));
  }
  // The listing covers both the installation and the packages folder, so an empty Difference means
  // nothing anywhere was changed.
  testsupport::TreeListing Machine() const { return MachineListing(install_, packages_.Path()); }
  // Tests read the log from packages_/run.log, so the runs must pass /log with exactly this path.
  std::wstring Log() const {
    return testsupport::FromUtf8(testsupport::ReadFileBytes(packages_ / L"run.log"));
  }

  testsupport::CTempFolder packages_;
  testsupport::Installation install_;
};

// This is the box text for a package of settings version 2 against the installed version 3.
const wchar_t kOlder[] =
    L"The settings to be imported are not compatible with the current version of 'Onepress'. \r\nContact "
    L"Norvik to get the correct version of the Export Tool.";

}  // namespace

TEST_F(ImportStatuses, EachOutcomeEndsWithItsStatusAndWithMsiCodesWithItsCode) {
  using Boxes = std::vector<std::wstring>;
  // Version 3 equals the installed version, so this package imports.
  const std::string sound = hostile::Assemble(hostile::SoundEntries(), hostile::kSoundModel, 3);
  // The package keeps its first 40 and last 108 bytes and drops everything between. Such a package
  // is read as damaged: status 2, or 1620 with /msicodes.
  const std::string damaged = sound.substr(0, 40) + sound.substr(sound.size() - 108);
  // The table maps statuses to their /msicodes codes: 2 to 1620, 6 to 1638, 7 to 1639 and 8 to
  // 1642, while 0 stays 0. Boxes appear under /s or with no switch, and never with /q, /quiet, /qn
  // or -q. /verify reports the status the import would end with, changes nothing and shows no box.
  struct Case {
    const char* what;
    std::string package;
    Args arguments;
    int status;
    Boxes boxes;
    // When false, the machine listing must be the same after the run. True rows are not compared,
    // so their changes carry into the rows after them.
    bool changes;  // the machine changes
  } cases[] = {
      {"imported", sound, {L"/s"}, 0, {}, true},
      {"imported with /ifinstalled: leftover settings count",
       sound,
       {L"/q", L"/ifinstalled", L"/msicodes"},
       0,
       {},
       true},
      {"damaged", damaged, {L"/s"}, 2, {kDamagedPackageText}, false},
      {"damaged, quiet, /msicodes", damaged, {L"/msicodes", L"/quiet"}, 1620, {}, false},
      {"answered No", sound, {}, 3, {}, false},
      {"installed settings newer",
       hostile::Assemble(hostile::SoundEntries(), hostile::kSoundModel, 2),
       {L"-s"},
       6,
       {kOlder},
       false},
      {"installed settings newer, /msicodes",
       hostile::Assemble(hostile::SoundEntries(), hostile::kSoundModel, 2),
       {L"/qn", L"/msicodes"},
       1638,
       {},
       false},
      {"a bad switch is shown", sound, {L"/wait:soon"}, 7, {kBadWait}, false},
      {"a bad switch, quiet, /msicodes", sound, {L"/msicodes", L"-q", L"/wait:90000"}, 1639, {}, false},
      {"no settings of the model here",
       hostile::Assemble(hostile::SoundEntries(), L"e15", 3),
       {L"/s", L"/ifinstalled"},
       8,
       {},
       false},
      {"no settings of the model here, /msicodes",
       hostile::Assemble(hostile::SoundEntries(), L"e15", 3),
       {L"/IfInstalled", L"/msicodes"},
       1642,
       {},
       false},
      // A check ends as the import would.
      {"check of a sound package", sound, {L"/verify"}, 0, {}, false},
      {"check of a damaged package", damaged, {L"/verify"}, 2, {}, false},
      {"check of an older package",
       hostile::Assemble(hostile::SoundEntries(), hostile::kSoundModel, 2),
       {L"/verify", L"/msicodes"},
       1638,
       {},
       false},
      {"check with /ifinstalled where nothing is installed",
       hostile::Assemble(hostile::SoundEntries(), L"e15", 3),
       {L"/ifinstalled", L"/verify"},
       8,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring package = Package(L"package.dat", c.package);
    const testsupport::TreeListing before = Machine();
    // IDCANCEL is the answer any shown question gets, which is why the argument-free "answered No"
    // row ends with status 3.
    const ImportOutcome outcome = RunCommandLineOf(c.arguments, package, IDCANCEL);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.boxes, outcome.boxes);
    // Only a run with no arguments at all asks the question. Any switch, even /verify alone, means
    // no question is asked.
    EXPECT_EQ(c.arguments.empty() ? 1u : 0u, outcome.questions.size());
    if (!c.changes) {
      EXPECT_EQ("", testsupport::Difference(before, Machine()));
    }
  }
}

TEST_F(ImportStatuses, SettingsThatCannotBeReadFailTheImportAndTheCheckSaysWhy) {
  const std::wstring package = Sound();
  const testsupport::TreeListing before = Machine();
  // Another program holds the shared configuration, which says where the settings are.
  CScopedHandle held(
      CreateFileW(install_.sharedConfigPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());
  const std::wstring reason = L"cannot be read from " + install_.sharedConfigPath + L": " +
                              text::SystemMessage(ERROR_SHARING_VIOLATION);

  // With /q the failure shows no box, and its reason goes only to the log's installed-version
  // line.
  const ImportOutcome outcome =
      RunCommandLineOf({L"/ifinstalled", L"/q", L"/log:" + packages_ / L"run.log"}, package);
  EXPECT_EQ(kImportFailed, outcome.status);
  EXPECT_TRUE(outcome.boxes.empty());
  EXPECT_TRUE(text::Contains(Log(), L"Installed settings version: " + reason + L"\r\n"))
      << testsupport::Utf8(Log());

  CMainApp app;
  std::vector<std::wstring> report;
  EXPECT_EQ(kImportFailed, app.VerifyPackage(package, report));
  ASSERT_EQ(7u, report.size());
  EXPECT_EQ(L"Installed settings version: " + reason, report[4]);
  EXPECT_TRUE(text::Contains(report[5], L"fail (exit status 1)")) << testsupport::Utf8(report[5]);
  EXPECT_EQ(L"Verdict: would fail (exit status 1): the installed settings cannot be read", report[6]);

  // After the handle is closed, the same check succeeds. Because report[4] now reads "3", the
  // second call must have replaced the report's lines instead of adding to them.
  held.Close();
  // Neither the failed import nor the check changed anything.
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
  EXPECT_EQ(kImported, app.VerifyPackage(package, report));
  EXPECT_EQ(L"Installed settings version: 3", report[4]);
}

TEST_F(ImportStatuses, WaitSaysHowLongAnotherImportOfTheModelIsWaitedFor) {
  const std::wstring package = Sound();
  const testsupport::TreeListing before = Machine();
  // Another import holds the model's lock, on a thread of its own.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr),
         held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    CImportLock lock;
    if (lock.Acquire(hostile::kSoundModel, 0)) SetEvent(held);
    WaitForSingleObject(release, INFINITE);
  });
  // The main thread waits up to 20 seconds for the other thread to take the lock before any run
  // starts, so the runs below find the lock taken.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 20000));
  // Without /wait the import would wait five minutes.
  const ImportOutcome quiet =
      RunCommandLineOf({L"/q", L"/wait:0", L"/log:" + packages_ / L"run.log"}, package);
  EXPECT_EQ(kImportBusy, quiet.status);
  EXPECT_TRUE(text::Contains(Log(), L"up to 0 seconds\r\n")) << testsupport::Utf8(Log());
  // With /wait:1 the run waits about a second, then shows the busy box and, with /msicodes, ends
  // with 1618.
  const ImportOutcome shown = RunCommandLineOf({L"/s", L"/wait:1", L"/msicodes"}, package);
  EXPECT_EQ(1618, shown.status);
  EXPECT_EQ(std::vector<std::wstring>{kImportBusyText}, shown.boxes);
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
  // The thread's lock goes out of scope when the thread ends, so the last import can take the lock
  // without waiting and succeeds.
  SetEvent(release);
  other.join();
  CloseHandle(release);
  CloseHandle(held);
  EXPECT_EQ(kImported, RunCommandLineOf({L"/q", L"/wait:0"}, package).status);
}

TEST_F(ImportStatuses, ALockThatCannotBeMadeFailsTheImportInsteadOfWaitingForIt) {
  const std::wstring package = Sound();
  const testsupport::TreeListing before = Machine();
  // Something that is not a lock holds the lock's name.
  CScopedHandle squatter(
      CreateEventW(nullptr, FALSE, FALSE, kImportLockName));
  ASSERT_TRUE(squatter.IsValid());
  // Failing to make the lock is not the same as the lock being busy. The run fails with the
  // extraction box and logs the error, with no waiting line.
  const ImportOutcome outcome = RunCommandLineOf({L"/s", L"/log:" + packages_ / L"run.log"}, package);
  EXPECT_EQ(kImportFailed, outcome.status);
  EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, outcome.boxes);
  EXPECT_EQ("", testsupport::Difference(before, Machine()));
  const std::wstring log = Log();
  EXPECT_TRUE(text::Contains(log, L"\tError: the lock that keeps imports apart cannot be made: "))
      << testsupport::Utf8(log);
  EXPECT_FALSE(text::Contains(log, L"Waiting for another import")) << testsupport::Utf8(log);
}

TEST_F(ImportStatuses, WithoutAnInteractiveDesktopNothingIsShownAndTheLogSaysWhy) {
  const std::wstring older =
      Package(L"older.dat", hostile::Assemble(hostile::SoundEntries(), hostile::kSoundModel, 2));
  const std::wstring log = L"/log:" + packages_ / L"run.log";
  // The test supplies a fake window station: "service" has no WSF_VISIBLE flag, and "desktop" is
  // the visible WinSta0 with the same fields otherwise.
  WindowStation service;
  service.known = true;
  service.name = L"Service-0x0-3e7$";
  WindowStation desktop = service;
  desktop.name = L"WinSta0";
  desktop.flags = WSF_VISIBLE;

  // On the desktop the refusal is shown; as a service it is only logged.
  EXPECT_EQ(std::vector<std::wstring>{kOlder}, RunCommandLineOf({L"/s"}, older, IDCANCEL, &desktop).boxes);
  // Only /log is given, yet the station that is not visible makes the run quiet. The refusal is
  // logged but not shown, and the status is unchanged.
  const ImportOutcome refused = RunCommandLineOf({log}, older, IDCANCEL, &service);
  EXPECT_EQ(kImportNewerInstalled, refused.status);
  EXPECT_TRUE(refused.boxes.empty());
  const std::wstring text = Log();
  EXPECT_TRUE(text::Contains(text,
                             L"\tRun: quiet import, no window, as with /q: no interactive desktop (window "
                             L"station \"Service-0x0-3e7$\", not visible)\r\n"))
      << testsupport::Utf8(text);
  // The logged message puts the box text on one line, with each CRLF replaced by a space.
  EXPECT_TRUE(
      text::Contains(text, L"\tMessage not shown (quiet run): " + text::ReplaceAll(kOlder, L"\r\n", L" ")))
      << testsupport::Utf8(text);

  // Nobody is asked either: the import goes ahead as with /q.
  const ImportOutcome imported = RunCommandLineOf({}, Sound(), IDCANCEL, &service);
  EXPECT_EQ(kImported, imported.status);
  EXPECT_TRUE(imported.questions.empty());
  EXPECT_TRUE(imported.boxes.empty());
}
