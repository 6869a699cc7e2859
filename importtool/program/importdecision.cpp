// The import program's decisions on plain values.
#include "importdecision.h"

#include "switches.h"
#include "text.h"

// The refusal text that ForecastImport gives a package that is not importable.
const wchar_t kDamagedPackageText[] =
    L"The settings package is damaged or incomplete and cannot be imported.";
// Used alone as the forecast text when the installed settings cannot be read, and as the first
// line of NotRestoredText and UntrustedJournalText.
const wchar_t kExtractFailedText[] = L"Extract profiles fail or you can run as Administrator.";
const wchar_t kImportBusyText[] =
    L"Another import of these settings is still running. Try again when it has finished.";

// Statuses without a case of their own, kImportFailed, kImportNotRestored and any value not
// listed, leave the switch and get the general failure code below.
int MsiCodeFor(ImportExitCode status) {
  switch (status) {
    case kImported:
      return 0;
    case kImportRefused:
      return 1620;  // the package could not be opened: not a valid package
    case kImportDeclined:
      return 1602;  // the user cancelled
    case kImportBusy:
      return 1618;  // another installation is in progress
    case kImportNewerInstalled:
      return 1638;  // another version of the product is already installed
    case kImportBadSwitches:
      return 1639;  // invalid command line
    case kImportNotApplicable:
      return 1642;  // the program to be updated is missing
    case kImportFailed:
    case kImportNotRestored:
      break;
  }
  return 1603;  // a fatal error during installation
}

// Without msiCodes the exit code is the status's own enumerator value, so those values must stay
// as they are wherever callers or scripts rely on them.
int ExitCodeFor(ImportExitCode status, bool msiCodes) { return msiCodes ? MsiCodeFor(status) : int(status); }

// The extract-failed text comes first, then a CR LF and a line that names the kept folder in
// double quotes.
std::wstring NotRestoredText(const std::wstring& keptFolder) {
  return std::wstring(kExtractFailedText) +
         L"\r\nNot everything the import changed could be put back. The previous files are kept in \"" +
         keptFolder + L"\".";
}

std::wstring UntrustedJournalText(const std::wstring& folder) {
  return std::wstring(kExtractFailedText) + L"\r\nThe import's journal folder \"" + folder +
         L"\" was not made by this program and could not be set aside; nothing was imported. Remove it, then run "
         L"the package again.";
}

// Whether an argument is the "s" flag is left wholly to cmdline::SplitSwitch; no prefix or case is
// checked here.
bool IsSilentSwitch(const std::wstring& argument) { return cmdline::SplitSwitch(argument).IsFlag(L"s", true); }

// Only arguments[1], the first one after the program's own entry, is looked at: a silent switch in
// any later place is not seen, and a list of fewer than two entries is never silent.
bool IsSilentRun(const std::vector<std::wstring>& arguments) {
  return arguments.size() >= 2 && IsSilentSwitch(arguments[1]);
}

// Both must hold: the station is named WinSta0 in any case, and its flags have the visible bit; a
// visible station of another name is not interactive.
bool IsInteractiveStation(const std::wstring& stationName, unsigned long stationFlags) {
  constexpr unsigned long kVisible = 0x0001;  // WSF_VISIBLE
  return text::EqualNoCase(stationName, L"WinSta0") && (stationFlags & kVisible) != 0;
}

// A package version of -1 is tested first, so it never reaches the comparisons. Only a package
// below the installed version is refused: package 3 with installed 5 refuses, while 5 with 3 only
// asks whether to continue. Equal versions get the plain confirmation question.
VersionVerdict JudgeVersions(int32_t packageVersion, int32_t installedVersion,
                             const std::wstring& applicationName) {
  const std::wstring& n = applicationName;
  // The texts are the ones users and their documentation know, spelling and blanks included.
  if (packageVersion == -1)
    return {false, L"Attempting to import unrecongnized settings, '" + n +
                       L"'may not work correctly.  \r\nAre you sure you want to continue?"};
  if (packageVersion < installedVersion)
    return {true, L"The settings to be imported are not compatible with the current version of '" + n +
                      L"'. \r\nContact Norvik to get the correct version of the Export Tool."};
  if (packageVersion > installedVersion)
    return {false,
            L"The settings to be imported are from an older version of '" + n +
                L"'. Some settings may not be imported correctly.  \r\nAre you sure you want to continue?"};
  return {false, L"Are you sure you want to import the '" + n + L"' button settings?"};
}

// The checks run in this order, and the first that applies decides. The version verdict comes
// last: a refusal becomes kImportNewerInstalled, and anything else becomes kImported carrying the
// verdict's question.
ImportForecast ForecastImport(const ImportFacts& facts) {
  if (!facts.importable) return {kImportRefused, kDamagedPackageText};
  // Merged as if there were none, the settings only this PC has would be lost; the engine
  // refuses such a merge anyway, so the import fails before it asks anything.
  if (!facts.installedReadable) return {kImportFailed, kExtractFailedText};
  // With the ifInstalled condition and no installed version (-1), the import does not apply, and
  // it is reported with an empty text.
  if (facts.ifInstalled && facts.installedVersion == -1) return {kImportNotApplicable, L""};
  VersionVerdict verdict = JudgeVersions(facts.packageVersion, facts.installedVersion, facts.applicationName);
  return {verdict.refuse ? kImportNewerInstalled : kImported, verdict.text};
}

// With verify, the forecast wording is used. Statuses it does not list, such as kImportDeclined,
// kImportBusy and kImportNotRestored, give "the check did not complete". Without verify, a value
// outside the switch gives "unknown".
std::wstring OutcomeText(ImportExitCode status, bool verify) {
  if (verify) {
    switch (status) {
      case kImported:
        return L"an import would go ahead";
      case kImportFailed:
        return L"an import would fail: the installed settings cannot be read, or its plan could not be worked out";
      case kImportRefused:
        return L"an import would refuse the package: damaged or incomplete, or of a model this program does "
               L"not know";
      case kImportNewerInstalled:
        return L"an import would refuse the package: the installed settings are newer than the package's";
      case kImportNotApplicable:
        return L"an import would not apply: this PC has no installed settings of the package's model";
      case kImportBadSwitches:
        return L"refused: bad switches, nothing was looked at";
      default:
        return L"the check did not complete";
    }
  }
  switch (status) {
    case kImported:
      return L"imported";
    case kImportFailed:
      return L"the import failed; everything it had changed was put back";
    case kImportRefused:
      return L"refused: the package is damaged or incomplete, or of a model this program does not know";
    case kImportDeclined:
      return L"the user answered No";
    case kImportNotRestored:
      return L"the import failed; not everything could be put back";
    case kImportBusy:
      return L"another import of these settings did not end in time";
    case kImportNewerInstalled:
      return L"refused: the installed settings are newer than the package's";
    case kImportBadSwitches:
      return L"refused: bad switches, nothing was looked at";
    case kImportNotApplicable:
      return L"not applicable: this PC has no installed settings of the package's model (/ifinstalled)";
  }
  return L"unknown";
}

// The message always ends in two spaces; the restart line is added after a CR LF only when the
// configuration program is running.
std::wstring SuccessText(const std::wstring& applicationName, bool configurationProgramRunning) {
  std::wstring message = L"Import successful.  ";
  if (configurationProgramRunning)
    message += L"\r\nExit and restart '" + applicationName + L"' before continuing.";
  return message;
}
