// What a run says about its package and this machine: the lines /verify prints and the log keeps.
#include "packagereport.h"

#include "text.h"

namespace {

// Checked in this order: readability, then the reader's status, then the first entry. A package
// the reader calls sound is still reported as damaged when its first entry is not Config.dat.
std::wstring SoundnessText(const PackageFindings& found) {
  if (!found.readable) return L"the file cannot be read: " + found.problem;
  if (found.status == PackageStatus::NoPackage) return L"no package (" + found.problem + L")";
  if (found.status == PackageStatus::Damaged) return L"damaged or incomplete (" + found.problem + L")";
  if (!found.startsWithConfig) return L"damaged (the first entry is not the configuration file Config.dat)";
  return L"sound";
}

// For example, VersionText(-1, L"unknown") gives "-1 (unknown)", and 7 gives "7".
std::wstring VersionText(int32_t version, const wchar_t* unknown) {
  return version == -1 ? L"-1 (" + std::wstring(unknown) + L")" : std::to_wstring(version);
}

// A message keeps its words on one line.
std::wstring OneLine(const std::wstring& message) {
  // CR LF pairs are replaced before lone LFs, so "a\r\nb" becomes "a b" rather than "a  b".
  return text::ReplaceAll(text::ReplaceAll(message, L"\r\n", L" "), L"\n", L" ");
}

}  // namespace

std::vector<std::wstring> PackageIdentityLines(const std::wstring& path, std::optional<uint64_t> size,
                                               const PackageDigest& digest) {
  // Gives, for example, "Package: <path>, 1024 bytes", or "size unknown" when no size was found;
  // the digest line follows.
  return {L"Package: " + path + L", " +
              (size ? std::to_wstring(*size) + L" bytes" : std::wstring(L"size unknown")),
          PackageDigestLine(digest)};
}

std::vector<std::wstring> DescribePackage(const PackageFindings& found, const ScannerModelRow& row) {
  std::vector<std::wstring> lines = {L"Package check: " + SoundnessText(found)};
  // Only a sound package gets the model, entry and version lines. For an unknown model, `row` is
  // not read at all.
  if (!found.readable || found.status != PackageStatus::Sound) return lines;
  lines.push_back(L"Model: " + found.modelKey +
                  (found.knownModel ? L" (" + row.applicationName + L", " + row.modelName + L")"
                                    : std::wstring(L" (not a model this program knows)")));
  lines.push_back(L"Entries: " + std::to_wstring(found.trailer.entryCount));
  lines.push_back(L"Settings version of the package: " + VersionText(found.trailer.version, L"unknown"));
  return lines;
}

std::wstring InstalledVersionLine(const std::optional<InstalledVersion>& installed) {
  if (!installed) return L"Installed settings version: not looked up (no model this program knows)";
  if (!installed->Readable())
    return L"Installed settings version: cannot be read from " + installed->unreadable + L": " +
           text::SystemMessage(installed->error);
  // Readability is checked first, so -1 here means the installed version was read and no settings
  // of the model were found.
  if (installed->version == -1)
    return L"Installed settings version: none (no settings of the model are installed)";
  return L"Installed settings version: " + std::to_wstring(installed->version);
}

std::wstring ForecastLine(const ImportForecast& forecast) {
  // Every case except kImported appends this status. The kImported line quotes the question
  // instead.
  const std::wstring status = L" (exit status " + std::to_wstring(forecast.status) + L")";
  switch (forecast.status) {
    case kImported:
      return L"What an import would do: import it, after the question \"" + OneLine(forecast.text) +
             L"\" unless started with /s or /q";
    case kImportNotApplicable:
      return L"What an import would do: nothing" + status +
             L", as this PC has no installed settings of the model and /ifinstalled leaves it alone";
    case kImportFailed:
      return L"What an import would do: fail" + status + L" with \"" + OneLine(forecast.text) +
             L"\", as the installed settings cannot be read";
    default:
      return L"What an import would do: refuse it" + status + L" with \"" + OneLine(forecast.text) + L"\"";
  }
}
