// The import program's decisions on plain values: the silent switch, what the version
// comparison says, what an import would do, the outcome texts and the exit status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The process exit status, so that deployment scripts can tell the outcome.
enum ImportExitCode {
  kImported = 0,
  kImportFailed = 1,   // the machine was put back as it was
  kImportRefused = 2,  // damaged or unknown package, or older than the installation
  kImportDeclined = 3,
  kImportNotRestored = 4,  // failed, and not everything could be put back: the kept copies stay
  kImportBusy = 5,         // another import of the same model was running and did not end in time
};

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

// Only the first argument after the program counts.
bool IsSilentRun(const std::vector<std::wstring>& arguments);

struct VersionVerdict {
  bool refuse;        // show `text` as an error and import nothing
  std::wstring text;  // otherwise the question to ask
};
// Versions compare as signed numbers; -1 means unknown.
VersionVerdict JudgeVersions(int32_t packageVersion, int32_t installedVersion,
                             const std::wstring& applicationName);

// What an import would do: go ahead (after asking `text`, unless silent), or refuse with
// `text` shown as the error.
struct ImportForecast {
  ImportExitCode status;  // kImported when it would go ahead, kImportRefused when not
  std::wstring text;
};
// The check of the package comes first: a package that cannot be imported is refused before
// the versions are compared.
ImportForecast ForecastImport(bool importable, int32_t packageVersion, int32_t installedVersion,
                              const std::wstring& applicationName);

// The outcome of a run in a few words, for the log.
std::wstring OutcomeText(ImportExitCode status);

std::wstring SuccessText(const std::wstring& applicationName, bool configurationProgramRunning);
