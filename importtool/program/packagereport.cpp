// What a run says about its package and this machine: the lines /verify prints and the log keeps.
#include "packagereport.h"

#include "text.h"

namespace {

// The checks run in order and the first that applies wins: an unreadable file is reported before
// its status, and a package past the NoPackage and Damaged checks is still called damaged when its
// first entry is not Config.dat; only then is it "sound".
std::wstring SoundnessText(const PackageFindings& found) {
  if (!found.readable) return L"the file cannot be read: " + found.problem;
  if (found.status == PackageStatus::NoPackage) return L"no package (" + found.problem + L")";
  if (found.status == PackageStatus::Damaged) return L"damaged or incomplete (" + found.problem + L")";
  if (!found.startsWithConfig) return L"damaged (the first entry is not the configuration file Config.dat)";
  return L"sound";
}

// -1 stands for no version and is shown with the given word, so VersionText(-1, L"unknown") gives
// "-1 (unknown)" while 7 gives "7".
std::wstring VersionText(int32_t version, const wchar_t* unknown) {
  return version == -1 ? L"-1 (" + std::wstring(unknown) + L")" : std::to_wstring(version);
}

// A message keeps its words on one line.
std::wstring OneLine(const std::wstring& message) {
  // Windows line ends are replaced first, so "a\r\nb" becomes "a b" with one space; replacing lone
  // "\n" first would leave "a\r b".
  return text::ReplaceAll(text::ReplaceAll(message, L"\r\n", L" "), L"\n", L" ");
}

}  // namespace

std::vector<std::wstring> PackageIdentityLines(const std::wstring& path, std::optional<uint64_t> size,
                                               const PackageDigest& digest) {
  // Without a size the first line reads "Package: <path>, size unknown"; the second line comes
  // from PackageDigestLine.
  return {L"Package: " + path + L", " +
              (size ? std::to_wstring(*size) + L" bytes" : std::wstring(L"size unknown")),
          PackageDigestLine(digest)};
}

std::vector<std::wstring> DescribePackage(const PackageFindings& found, const ScannerModelRow& row) {
  // The soundness line always comes first.
  std::vector<std::wstring> lines = {L"Package check: " + SoundnessText(found)};
  // Model, entry count and version are added only for a readable package whose status is Sound;
  // any other package gets the single soundness line.
  if (!found.readable || found.status != PackageStatus::Sound) return lines;
  // The row's application and model names are read only when the model is known.
  lines.push_back(L"Model: " + found.modelKey +
                  (found.knownModel ? L" (" + row.applicationName + L", " + row.modelName + L")"
                                    : std::wstring(L" (not a model this program knows)")));
  lines.push_back(L"Entries: " + std::to_wstring(found.trailer.entryCount));
  lines.push_back(L"Settings version of the package: " + VersionText(found.trailer.version, L"unknown"));
  return lines;
}

std::wstring InstalledVersionLine(const std::optional<InstalledVersion>& installed) {
  // A missing value, unreadable settings and a version of -1 give three different lines.
  if (!installed) return L"Installed settings version: not looked up (no model this program knows)";
  if (!installed->Readable())
    return L"Installed settings version: cannot be read from " + installed->unreadable + L": " +
           text::SystemMessage(installed->error);
  // Here -1 means nothing of the model is installed, unlike the package's version, where -1 is
  // shown as unknown.
  if (installed->version == -1)
    return L"Installed settings version: none (no settings of the model are installed)";
  return L"Installed settings version: " + std::to_wstring(installed->version);
}

namespace {

// " (<why>)", or nothing when the reason is not known.
std::wstring Because(const std::wstring& why) { return why.empty() ? std::wstring() : L" (" + OneLine(why) + L")"; }

}  // namespace

std::wstring ForecastLine(const ImportForecast& forecast) {
  // The status suffix is shared by every case below.
  const std::wstring status = L" (exit status " + std::to_wstring(forecast.status) + L")";
  // kImported splits on alreadyCurrent and kImportFailed on planFailed; any other status counts as
  // a refusal and quotes the forecast's text.
  switch (forecast.status) {
    case kImported:
      if (forecast.alreadyCurrent)
        return L"What an import would do: nothing but its detection marker" + status +
               L", as this PC already holds exactly what the package makes";
      return L"What an import would do: import it, after the question \"" + OneLine(forecast.text) +
             L"\" unless started with /s or /q";
    case kImportNotApplicable:
      return L"What an import would do: nothing" + status +
             L", as this PC has no installed settings of the model and /ifinstalled leaves it alone";
    case kImportFailed:
      if (forecast.planFailed)
        return L"What an import would do: fail" + status + L" with \"" + OneLine(forecast.text) +
               L"\", as its plan could not be worked out here" + Because(forecast.planFailure);
      return L"What an import would do: fail" + status + L" with \"" + OneLine(forecast.text) +
             L"\", as the installed settings cannot be read";
    default:
      return L"What an import would do: refuse it" + status + L" with \"" + OneLine(forecast.text) + L"\"";
  }
}

std::wstring VerdictLine(const ImportForecast& forecast) {
  const std::wstring status = L" (exit status " + std::to_wstring(forecast.status) + L")";
  // Each case gives the same outcome as in ForecastLine, in fewer words, so a status handled in
  // one should be handled in the other.
  switch (forecast.status) {
    case kImported:
      return std::wstring(forecast.alreadyCurrent ? L"Verdict: already current" : L"Verdict: would import") + status;
    case kImportNotApplicable:
      return L"Verdict: not applicable" + status;
    case kImportFailed:
      if (forecast.planFailed)
        return L"Verdict: would fail" + status + L": its plan could not be worked out" + Because(forecast.planFailure);
      return L"Verdict: would fail" + status + L": the installed settings cannot be read";
    default:
      return L"Verdict: would refuse" + status + L": " + OneLine(forecast.text);
  }
}

std::wstring PendingJournalLine(const SYSTEMTIME& since, const std::wstring& folder, bool readable) {
  // Fields are zero-padded, so month 3 and minute 7 print as "03" and "07".
  const std::wstring when = text::Format(L"%04d-%02d-%02d %02d:%02d", since.wYear, since.wMonth, since.wDay,
                                         since.wHour, since.wMinute);
  // An unreadable journal is still reported, with a line saying the next import puts it back first
  // or names it.
  if (!readable)
    return L"Pending: an import ended on " + when + L" left its journal in " + folder +
           L", which cannot be read here; the next import puts it back first, or names it";
  return L"Pending: an import ended on " + when + L" will be put back first (its journal: " + folder + L")";
}

std::vector<std::wstring> PlanLines(const ImportPlan& plan, bool pendingFirst, std::vector<std::wstring>& details) {
  std::vector<std::wstring> lines;
  lines.push_back(L"The package sets:");
  // Each setting the package makes is listed as "  [section] key = value".
  for (const ConfigurationKey& key : plan.packageSettings)
    lines.push_back(L"  [" + key.section + L"] " + key.key + L" = " + key.value);
  if (plan.configuration.empty()) {
    lines.push_back(L"Configuration on this PC: as the package sets it");
  } else {
    lines.push_back(L"Configuration on this PC (old -> new):");
    // Each changed key shows its installed value, then the value the package gives it.
    for (const ConfigurationKey& key : plan.configuration)
      lines.push_back(L"  [" + key.section + L"] " + key.key + L": " + key.installed + L" -> " + key.value);
  }
  size_t written = 0, removed = 0;
  for (const CChangeJournal::Change& change : plan.changes) {
    // Any change whose kind is not 'W' counts as a removal: two 'W' changes and one other give "2
    // would be written, ... 1 removed".
    const bool write = change.what == L'W';
    (write ? written : removed) += 1;
    // Each file goes only to `details`, so the report keeps one count line however many files
    // change.
    details.push_back(std::wstring(write ? L"Would write " : L"Would remove ") + change.path);
  }
  lines.push_back(L"Files: " + std::to_wstring(written) + L" would be written, " + std::to_wstring(plan.unchanged) +
                  L" left as they are, " + std::to_wstring(removed) + L" removed (every one is named in the log)");
  // The counts are taken from this PC as it stands, not after the pending journal is put back.
  if (pendingFirst) lines.push_back(L"  (counted on this PC as it is now, before the pending import is put back)");
  return lines;
}
