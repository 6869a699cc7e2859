// The import program: reads the package appended to itself, asks, installs, reports.
#include "mainapp.h"

#include <exception>
#include <new>
#include <optional>

#include "consoleoutput.h"
#include "exception.h"
#include "filesystem.h"
#include "importlock.h"
#include "importswitches.h"
#include "installation.h"
#include "logguard.h"
#include "packagecheck.h"
#include "packagedigest.h"
#include "packagereport.h"
#include "foldertext.h"
#include "modulefolders.h"
#include "processlist.h"
#include "programversion.h"
#include "resource.h"
#include "runlog.h"
#include "text.h"
#include "ui.h"

namespace {

// The log a run writes: the one its switches name, and for a quiet run, which nobody watches,
// one in the machine's temporary folder when no other can be written (the user's temporary
// folder as the last resort), so that a failure under a deployment system is never silent. Any
// account can write in those folders and the run is elevated: the file there is opened as itself.
class CRunLogScope {
 public:
  explicit CRunLogScope(const ImportSwitches& switches) {
    if (!switches.logPath.empty() && runlog::Open(switches.logPath)) return;
    const DWORD refused = GetLastError();
    if (!switches.quiet) return;
    const std::wstring windows = GetWindowsFolder();
    std::wstring temp;
    GetTempFolder(temp);
    std::wstring found;
    bool opened = (!windows.empty() && OpenAsItself(QuietLogPath(windows), found)) ||
                  (!temp.empty() && OpenAsItself(temp + kQuietLogName, found));
    if (opened && !switches.logPath.empty())
      notes_.push_back(L"The log " + switches.logPath + L" cannot be written: " +
                       text::SystemMessage(refused) + L" This run writes its log here.");
  }
  ~CRunLogScope() { runlog::Close(); }
  CRunLogScope(const CRunLogScope&) = delete;
  CRunLogScope& operator=(const CRunLogScope&) = delete;

  // Why the log is not where the switches or the defaults put it; empty when it is.
  const std::vector<std::wstring>& Notes() const { return notes_; }

 private:
  bool OpenAsItself(const std::wstring& path, std::wstring& found) {
    const bool opened = runlog::OpenAsItself(path, found);
    if (!found.empty()) notes_.push_back(L"The log " + found + L": this run writes its log here instead.");
    return opened;
  }

  std::vector<std::wstring> notes_;
};

std::wstring FileNameOf(const std::wstring& path) {
  std::wstring drive, folder, name, extension;
  SplitPath(path, drive, folder, name, extension);
  return name + extension;
}

std::wstring RunKind(const ImportSwitches& switches, bool noDesktop, const WindowStation& station) {
  if (switches.verify) return L"check of the package (/verify), nothing is changed";
  if (noDesktop)
    return L"quiet import, no window, as with /q: no interactive desktop (window station \"" + station.name +
           L"\"" + (station.flags & WSF_VISIBLE ? L"" : L", not visible") + L")";
  if (switches.quiet) return L"quiet import (/q), no window";
  if (switches.silent) return L"silent import (/s)";
  return L"import";
}

// Who runs which package, where and when: the first lines of the log. A package is looked at
// (and hashed, which reads it whole) only when its lines go somewhere.
std::vector<std::wstring> PackageIdentity(const std::wstring& packagePath, std::wstring& digestText) {
  ULONGLONG size = 0;
  const bool sized = fs::FileSize(packagePath, size);
  const PackageDigest digest = DigestPackageFile(packagePath);
  if (digest.result == PackageDigest::Result::Found) digestText = DigestText(digest.digest);
  return PackageIdentityLines(packagePath, sized ? std::optional<uint64_t>(size) : std::nullopt, digest);
}

// What the import and the check know before anything would change. Without installed settings
// looked up (a package of no model this program knows) none count as installed.
ImportFacts FactsOf(const PackageFindings& found, const ScannerModelRow& row,
                    const std::optional<InstalledVersion>& installed, bool ifInstalled) {
  ImportFacts facts;
  facts.importable = found.IsImportable();
  facts.packageVersion = found.trailer.version;
  facts.installedReadable = !installed || installed->Readable();
  facts.installedVersion = installed ? installed->version : -1;
  facts.ifInstalled = ifInstalled;
  facts.applicationName = row.applicationName;
  return facts;
}

std::wstring ExceptionText(CException* e) {
  std::wstring why;
  if (!e->GetErrorMessage(why) || why.empty()) why = L"an error of the program";
  return why;
}

}  // namespace

CMainApp::CMainApp() = default;
CMainApp::~CMainApp() = default;

bool CMainApp::InitInstance() {
  std::wstring ownPath;
  GetModulePath(nullptr, ownPath);
  SetExitCode(RunCommandLine(GetArguments(), ownPath));
  return true;
}

int CMainApp::RunCommandLine(const std::vector<std::wstring>& arguments, const std::wstring& packagePath) {
  const ULONGLONG started = GetTickCount64();
  ImportSwitches switches = ParseImportArguments(arguments);
  // A log appends to whatever is at its place: one at a place the import reads or changes is a bad
  // switch, refused before anything is written there, also beside another bad switch, whose refusal
  // it would record; it is the refusal the run reports. A quiet run then logs at its default place.
  if (!switches.logPath.empty()) {
    const std::wstring refused = RefuseImportLog(switches.logPath, packagePath);
    if (!refused.empty()) {
      switches.error = refused;
      switches.logPath.clear();
    }
  }
  // A window on a station nobody sees waits for ever: such a run is quiet, whatever it was asked.
  const WindowStation station = StationOfThisRun();
  const bool noDesktop =
      !switches.quiet && station.known && !IsInteractiveStation(station.name, station.flags);
  if (noDesktop) switches.quiet = switches.silent = true;
  quiet_ = switches.quiet;
  ifInstalled_ = switches.ifInstalled;
  waitMilliseconds_ = DWORD(switches.waitSeconds) * 1000;
  counts_ = ImportCounts();
  if (switches.help && switches.error.empty()) {
    CConsoleOutput console;
    console.Text(ImportUsageText(FileNameOf(packagePath)), false);
    return ExitCodeFor(kImported, switches.msiCodes);
  }
  CRunLogScope log(switches);
  ImportExitCode status = kImportFailed;
  try {
    runlog::Line(L"Program: cfgunpack " + ProgramVersionText() + L", started as " + packagePath);
    if (runlog::IsOpen())
      for (const std::wstring& line : RunContextLines(CurrentRunContext())) runlog::Line(line);
    // Refused switches stop the run before anything is looked at, the package too.
    std::vector<std::wstring> identity;
    if (switches.error.empty() && (runlog::IsOpen() || switches.verify))
      identity = PackageIdentity(packagePath, digest_);
    for (const std::wstring& line : identity) runlog::Line(line);
    runlog::Line(L"Command line: " + std::wstring(GetCommandLineW()));
    for (const std::wstring& note : log.Notes()) runlog::Line(note);
    if (!station.known)
      runlog::Refused(L"Window station: unknown, the run keeps its switches", station.error);
    for (const std::wstring& argument : switches.ignored) runlog::Line(IgnoredArgumentLine(argument));
    if (!switches.error.empty()) {
      // A check or the usage was asked for at a console, and answers there only.
      runlog::Line(L"Error: " + switches.error);
      CConsoleOutput console;
      console.ErrorLine(switches.error);
      if (!switches.verify && !switches.help) Tell(switches.error, MB_OK | MB_ICONERROR);
      status = kImportBadSwitches;
    } else {
      runlog::Line(L"Run: " + RunKind(switches, noDesktop, station));
      if (switches.verify) {
        std::vector<std::wstring> report, details;
        status = VerifyPackage(packagePath, report, details);
        CConsoleOutput console;
        for (const std::wstring& line : identity) console.Line(line);
        for (const std::wstring& line : report) {
          console.Line(line);
          runlog::Line(line);
        }
        // Every name goes to the log; the console has the counts.
        for (const std::wstring& line : details) runlog::Line(line);
      } else {
        status = ImportPackage(packagePath, switches.quiet    ? Interaction::Quiet
                                            : switches.silent ? Interaction::Silent
                                                              : Interaction::Ask);
      }
    }
  } catch (CException* e) {
    status = FailAround(switches, ExceptionText(e));
    e->Delete();
  } catch (...) {
    status = FailAround(switches, L"an unexpected error of the program");
  }
  const bool checked = switches.verify && switches.error.empty();
  runlog::Line(OutcomeLine(status, checked, switches.msiCodes));
  runlog::Line(SummaryLine(status, checked, switches.msiCodes, GetTickCount64() - started, counts_));
  return ExitCodeFor(status, switches.msiCodes);
}

ImportExitCode CMainApp::FailAround(const ImportSwitches& switches, const std::wstring& why) {
  // ImportPackage handles its own failures; this one came before anything was changed.
  runlog::Line(L"Error: " + why);
  if (switches.verify) {
    // A check shows no window, whatever happens.
    CConsoleOutput console;
    console.ErrorLine(L"Error: " + why);
    return kImportFailed;
  }
  Tell(kExtractFailedText, MB_OK | MB_ICONERROR);
  return kImportFailed;
}

ImportExitCode CMainApp::ImportPackage(const std::wstring& packagePath, Interaction interaction) {
  CWinApp::InitInstance();
  silent_ = interaction != Interaction::Ask;
  quiet_ = interaction == Interaction::Quiet;
  // Whatever goes wrong anywhere in the import, the person learns that it failed, and the
  // exit status says how.
  try {
    CreateUserInterface();
    return Import(packagePath);
  } catch (CException* e) {
    std::wstring why = ExceptionText(e);
    e->Delete();
    return Fail(why);
  } catch (const std::bad_alloc&) {
    return Fail(L"out of memory");
  } catch (...) {
    return Fail(L"an unexpected error of the program");
  }
}

ImportExitCode CMainApp::VerifyPackage(const std::wstring& packagePath, std::vector<std::wstring>& report) {
  std::vector<std::wstring> details;
  return VerifyPackage(packagePath, report, details);
}

ImportExitCode CMainApp::VerifyPackage(const std::wstring& packagePath, std::vector<std::wstring>& report,
                                       std::vector<std::wstring>& details) {
  const PackageFindings found = InspectPackage(packagePath, reader);
  const ScannerModelRow row = found.knownModel ? g_scannerModel->GetByKey(found.modelKey) : ScannerModelRow();
  report = DescribePackage(found, row);
  // An import that was ended half-way is put back first: the versions are compared as they will
  // be then.
  const CChangeJournal::Pending pending = CChangeJournal::FindPending(ImportJournalsFolder());
  if (pending.found)
    report.push_back(PendingJournalLine(pending.since, pending.folder, pending.readable));
  std::optional<InstalledVersion> installed;
  if (found.IsImportable())
    installed = pending.readable ? FindInstalledVersion(row, pending.readAs) : FindInstalledVersion(row);
  report.push_back(InstalledVersionLine(installed));
  ImportForecast forecast = ForecastImport(FactsOf(found, row, installed, ifInstalled_));
  ImportPlan plan;
  const bool planned = forecast.status == kImported && PlanImport(packagePath, plan);
  if (planned) {
    for (const std::wstring& line : PlanLines(plan, pending.found, details)) report.push_back(line);
    if (plan.current) forecast.alreadyCurrent = true;
  } else if (forecast.status == kImported) {
    // What stops the plan (two entries for one file, a folder that cannot be read) stops the
    // import too: the check says so, and ends as the import would.
    forecast = {kImportFailed, kExtractFailedText};
    forecast.planFailed = true;
    forecast.planFailure = PlanFailure();
  }
  report.push_back(ForecastLine(forecast));
  report.push_back(VerdictLine(forecast));
  return forecast.status;
}

void CMainApp::CreateUserInterface() {
  // A quiet run creates no window at all, not even a hidden one; a silent one asks nothing and
  // shows no progress, so it needs none of its own (a failure's message box has no owner).
  if (quiet_ || silent_) return;
  window_.reset(new CMainWindow);
  progressDialog_.reset(new CDialog(IDD_PROGRESS));
  progressDialog_->Create();
  progressBar_.reset(new CProgressCtrl(progressDialog_->GetItem(IDC_PROGRESS_BAR)));
  progressBar_->SetPos(0);
}

void CMainApp::Tell(const std::wstring& text, UINT type) {
  if (quiet_) {
    runlog::Line(L"Message not shown (quiet run): " + text);
    return;
  }
  // Logged before it is shown: a box that nobody answers still leaves its line.
  runlog::Line(L"Message shown: " + text);
  AfxMessageBox(text, type);
}

ImportExitCode CMainApp::Fail(const std::wstring& why) {
  runlog::Line(L"Error: " + why);
  if (RestoreIncomplete()) {
    runlog::Line(L"Not everything could be put back; the previous files are kept in " + KeptFolder());
    Tell(NotRestoredText(KeptFolder()), MB_OK | MB_ICONERROR);
    return kImportNotRestored;
  }
  Tell(kExtractFailedText, MB_OK | MB_ICONERROR);
  return kImportFailed;
}

ImportExitCode CMainApp::Import(const std::wstring& packagePath) {
  const PackageFindings found = InspectPackage(packagePath, reader);
  if (found.knownModel) row_ = g_scannerModel->GetByKey(found.modelKey);
  for (const std::wstring& line : DescribePackage(found, row_)) runlog::Line(line);
  // A package that cannot be trusted whole is refused before anything is asked or changed,
  // also in a silent run.
  if (!found.IsImportable()) {
    runlog::Line(L"Decision: refuse the package");
    Tell(kDamagedPackageText, MB_OK | MB_ICONERROR);
    return kImportRefused;
  }
  // Another import of the model changes what this one compares and keeps: wait for it. A lock
  // that cannot even be made is a failure of this run, not another import.
  CImportLock lock;
  if (!lock.Acquire(row_.modelKey, 0) && !lock.MakeError()) {
    const std::wstring seconds = std::to_wstring(LockWaitMilliseconds() / 1000);
    runlog::Line(L"Waiting for another import of these settings to end, up to " + seconds + L" seconds");
    if (!lock.Acquire(row_.modelKey, LockWaitMilliseconds()) && !lock.MakeError()) {
      runlog::Line(L"Error: the other import did not end within " + seconds + L" seconds");
      Tell(kImportBusyText, MB_OK | MB_ICONERROR);
      return kImportBusy;
    }
  }
  if (lock.MakeError())
    return Fail(L"the lock that keeps imports apart cannot be made: " +
                text::SystemMessage(lock.MakeError()));
  // An import of the model that was ended half-way is put back first, so that the versions
  // compared are the machine's own.
  std::wstring kept;
  switch (RecoverInterrupted(&kept)) {
    case CChangeJournal::Recovery::Done:
      break;
    case CChangeJournal::Recovery::Kept:
      runlog::Line(L"Error: an import that did not finish could not be put back whole; its copies stay in " +
                   kept);
      Tell(NotRestoredText(kept), MB_OK | MB_ICONERROR);
      return kImportNotRestored;
    case CChangeJournal::Recovery::Refused:
      // Nothing was changed: the journal's folder is someone else's, and stays where it is.
      runlog::Line(L"Error: the journal's folder " + kept + L" cannot be trusted and could not be set aside");
      Tell(UntrustedJournalText(kept), MB_OK | MB_ICONERROR);
      return kImportFailed;
  }
  const InstalledVersion installed = FindInstalledVersion(row_);
  runlog::Line(InstalledVersionLine(installed));
  const ImportForecast forecast = ForecastImport(FactsOf(found, row_, installed, ifInstalled_));
  switch (forecast.status) {
    case kImported:
      break;
    case kImportFailed:
      return Fail(L"the installed settings cannot be read from " + installed.unreadable + L": " +
                  text::SystemMessage(installed.error));
    case kImportNotApplicable:
      runlog::Line(
          L"Decision: leave this PC alone, it has no installed settings of the model (/ifinstalled)");
      return kImportNotApplicable;
    default:
      runlog::Line(L"Decision: refuse the package, older than the installed settings");
      Tell(forecast.text, MB_OK | MB_ICONERROR);
      return forecast.status;
  }
  message_ = forecast.text;
  if (progressBar_) progressBar_->SetRange(0, int(found.trailer.entryCount));

  if (!silent_) {
    runlog::Line(L"Decision: ask, and import on \"Yes\"");
    runlog::Line(L"Question shown: " + message_);
    switch (window_->ShowQuestion(message_)) {
      case QuestionResult::No:
        runlog::Line(L"Answer: No");
        return kImportDeclined;
      case QuestionResult::NotShown: {
        const DWORD error = GetLastError();
        return Fail(L"the question could not be shown" +
                    (error ? L": " + text::SystemMessage(error) : std::wstring()));
      }
      case QuestionResult::Yes:
        runlog::Line(L"Answer: Yes");
        break;
    }
    progressDialog_->ShowWindow(SW_SHOW);
    progressDialog_->SetItemText(IDC_PROGRESS_TEXT, L"Extracting...");
    UpdateWindow(progressDialog_->GetSafeHwnd());
  } else {
    runlog::Line(L"Decision: import without asking (silent run)");
  }

  runlog::Line(L"Import started");
  // What the import writes, leaves and removes is the engine's to count; until it does, only the
  // entries it went through are known.
  counts_.written = counts_.unchanged = counts_.removed = counts_.putBack = std::nullopt;
  SetPackageDigest(digest_);
  const bool extracted = Extract(packagePath);
  const Counts done = CountsOfTheRun();
  counts_.written = unsigned(done.written);
  counts_.unchanged = unsigned(done.unchanged);
  counts_.removed = unsigned(done.removed);
  counts_.putBack = unsigned(done.putBack);
  const CChangeJournal::DiskWait& waited = DiskWaitOfTheRun();
  if (waited.flushes)
    runlog::Line(text::Format(L"Disk: %u flushes, %d ms waiting for them to reach the disk", unsigned(waited.flushes),
                              int(waited.milliseconds + 0.5)));
  if (!extracted) return Fail(L"the import did not complete");
  counts_.alreadyCurrent = AlreadyCurrent();
  if (AlreadyCurrent()) counts_.entriesHandled = found.trailer.entryCount;
  if (AlreadyCurrent())
    runlog::Line(L"Already current: this PC holds exactly what the package makes; nothing was written but the "
                 L"detection marker");
  const bool restart = (!silent_ || runlog::IsOpen()) && IsConfigurationProgramRunning();
  const std::wstring success = SuccessText(row_.applicationName, restart);
  if (silent_) {
    runlog::Line(L"Message not shown (silent run): " + success);
  } else {
    progressDialog_->ShowWindow(SW_HIDE);
    Tell(success, MB_OK | MB_ICONINFORMATION);
  }
  return kImported;
}

DWORD CMainApp::LockWaitMilliseconds() const { return waitMilliseconds_; }

WindowStation CMainApp::StationOfThisRun() const { return ProcessWindowStation(); }

void CMainApp::OnExtractBegin() {}

void CMainApp::OnExtractEnd() {
  // Without both names this would be the common application data folder itself.
  if (row_.applicationName.empty() || row_.modelName.empty()) return;
  RemoveFolder(GetCommonAppDataFolder() + row_.applicationName + L"\\" + row_.modelName + L"\\");
}

void CMainApp::OnExtractFile(const std::wstring& fileName) {
  ++counts_.entriesHandled;
  // A silent run never shows the progress; drawing it hidden costs as much as a small file.
  if (silent_) return;
  progressText_ = L"Extracting \"" + fileName + L"\"";
  progressDialog_->SetItemText(IDC_PROGRESS_TEXT, progressText_);
  progressBar_->OffsetPos(1);
  UpdateWindow(progressDialog_->GetSafeHwnd());
}
