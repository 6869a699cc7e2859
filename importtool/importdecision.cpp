// The import program's decisions on plain values.
#include "importdecision.h"

#include "text.h"

// Returned by ForecastImport for a package that cannot be imported, before any version is
// compared.
const wchar_t kDamagedPackageText[] =
    L"The settings package is damaged or incomplete and cannot be imported.";
// The opening line of NotRestoredText and UntrustedJournalText: each adds a CRLF and then its own
// detail.
const wchar_t kExtractFailedText[] = L"Extract profiles fail or you can run as Administrator.";
const wchar_t kImportBusyText[] =
    L"Another import of these settings is still running. Try again when it has finished.";

// The kept folder is quoted as given, after the failure line and a CRLF.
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

// arguments[0] is the program, so only the first argument after it counts. The match ignores case,
// so "/S" also makes the run silent, while "/s" in a later place does not.
bool IsSilentRun(const std::vector<std::wstring>& arguments) {
  return arguments.size() >= 2 && text::EqualNoCase(arguments[1], L"/s");
}

VersionVerdict JudgeVersions(int32_t packageVersion, int32_t installedVersion,
                             const std::wstring& applicationName) {
  const std::wstring& n = applicationName;
  // The texts are the ones users and their documentation know, spelling and blanks included.
  if (packageVersion == -1)
    return {false, L"Attempting to import unrecongnized settings, '" + n +
                       L"'may not work correctly.  \r\nAre you sure you want to continue?"};
  // Unknown is tested first, so a package of -1 gets the unrecognized-settings question even when
  // the installed version is higher. Example: package 3 against installed 5 is refused here; 7
  // against 5 goes on to the warning question; 5 against 5 reaches the plain question.
  if (packageVersion < installedVersion)
    return {true, L"The settings to be imported are not compatible with the current version of '" + n +
                      L"'. \r\nContact Norvik to get the correct version of the Export Tool."};
  if (packageVersion > installedVersion)
    return {false,
            L"The settings to be imported are from an older version of '" + n +
                L"'. Some settings may not be imported correctly.  \r\nAre you sure you want to continue?"};
  return {false, L"Are you sure you want to import the '" + n + L"' button settings?"};
}

ImportForecast ForecastImport(bool importable, int32_t packageVersion, int32_t installedVersion,
                              const std::wstring& applicationName) {
  // Example: a damaged package of version 5 against installed 5 still gets kImportRefused and the
  // damage text; the versions are never compared.
  if (!importable) return {kImportRefused, kDamagedPackageText};
  VersionVerdict verdict = JudgeVersions(packageVersion, installedVersion, applicationName);
  return {verdict.refuse ? kImportRefused : kImported, verdict.text};
}

std::wstring OutcomeText(ImportExitCode status) {
  switch (status) {
    case kImported:
      return L"imported";
    case kImportFailed:
      return L"the import failed; everything it had changed was put back";
    case kImportRefused:
      return L"refused";
    case kImportDeclined:
      return L"the user answered No";
    case kImportNotRestored:
      return L"the import failed; not everything could be put back";
    case kImportBusy:
      return L"another import of these settings did not end in time";
  }
  // Reached only for a status outside the listed enumerators, such as a value cast from an int.
  return L"unknown";
}

std::wstring SuccessText(const std::wstring& applicationName, bool configurationProgramRunning) {
  std::wstring message = L"Import successful.  ";
  // With the configuration program running, a second line asks to restart it; otherwise the
  // message is the first line alone, trailing blanks included.
  if (configurationProgramRunning)
    message += L"\r\nExit and restart '" + applicationName + L"' before continuing.";
  return message;
}
