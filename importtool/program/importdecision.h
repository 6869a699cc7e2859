// The import program's decisions on plain values: the silent switch, whether a run can meet a
// person at all, what the version comparison says, what an import would do, the outcome texts
// and the exit status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The process exit status, so that deployment scripts and consoles can count the outcomes.
enum ImportExitCode {
  kImported = 0,              // imported, or the PC already holds the package's settings
  kImportFailed = 1,          // the machine was put back as it was
  kImportRefused = 2,         // a damaged or incomplete package, or a model this program does not know
  kImportDeclined = 3,        // the user answered No
  kImportNotRestored = 4,     // failed, and not everything could be put back: the kept copies stay
  kImportBusy = 5,            // another import of the same model was running and did not end in time
  kImportNewerInstalled = 6,  // refused: the installed settings are newer than the package's
  kImportBadSwitches = 7,     // refused before anything was looked at
  kImportNotApplicable = 8,   // /ifinstalled, and no settings of the package's model are installed
};

// The code a deployment console knows for a status (/msicodes): the Windows Installer's codes
// for the same outcomes. Not applicable maps to "the program to be updated is missing" (1642).
int MsiCodeFor(ImportExitCode status);
// The process's exit code: the status, or its Windows Installer code with /msicodes.
int ExitCodeFor(ImportExitCode status, bool msiCodes);

// How a run meets the person at the screen.
enum class Interaction {
  Ask,     // the question, the progress, the outcome
  Silent,  // "/s": no question, no success message; failures are still shown
  Quiet,   // "/q": no window at all; what a message would have said goes to the log
};

extern const wchar_t kDamagedPackageText[];
extern const wchar_t kExtractFailedText[];
extern const wchar_t kImportBusyText[];
// The failure whose restore did not complete names the folder that still holds the copies.
std::wstring NotRestoredText(const std::wstring& keptFolder);
// The refusal of an import whose journal folder another account could have written, and that
// could not be set aside: it names the folder.
std::wstring UntrustedJournalText(const std::wstring& folder);

// "/s" or "-s", in any case.
bool IsSilentSwitch(const std::wstring& argument);
// Only the first argument after the program counts.
bool IsSilentRun(const std::vector<std::wstring>& arguments);

// Whether a process on this window station can show a window that a person sees: only on the
// interactive station ("WinSta0"), and only while it is visible (the station's UOI_FLAGS have
// WSF_VISIBLE). A service, as deployment agents run, has a station of its own.
bool IsInteractiveStation(const std::wstring& stationName, unsigned long stationFlags);

struct VersionVerdict {
  bool refuse;        // show `text` as an error and import nothing
  std::wstring text;  // otherwise the question to ask
};
// Versions compare as signed numbers; -1 means unknown.
VersionVerdict JudgeVersions(int32_t packageVersion, int32_t installedVersion,
                             const std::wstring& applicationName);

// What the run knows before it would change anything.
struct ImportFacts {
  bool importable = false;  // the package is sound, of a known model, configuration first
  int32_t packageVersion = -1;
  bool installedReadable = true;  // the installed settings could be read (or are not there)
  int32_t installedVersion = -1;  // -1: none installed
  bool ifInstalled = false;       // /ifinstalled
  std::wstring applicationName;
};

// What an import would do: go ahead (after asking `text`, unless silent), or end with `status`,
// showing `text` as the error when there is one.
struct ImportForecast {
  ImportExitCode status;
  std::wstring text;
  bool alreadyCurrent = false;  // it would go ahead, and find nothing to change
  // It would go ahead, but its plan could not be worked out here: it would fail (status 1);
  // `planFailure` says where, when known.
  bool planFailed = false;
  std::wstring planFailure = {};
};
// In the order the import meets them: a package that cannot be imported is refused first;
// installed settings that cannot be read fail the import; with /ifinstalled a PC without them is
// left alone; then the versions decide.
ImportForecast ForecastImport(const ImportFacts& facts);

// The outcome of a run in a few words, for the log; a check (/verify) says what an import would do.
std::wstring OutcomeText(ImportExitCode status, bool verify = false);

std::wstring SuccessText(const std::wstring& applicationName, bool configurationProgramRunning);
