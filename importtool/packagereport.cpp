// What a run says about its package and this machine: the lines /verify prints and the log keeps.
#include "packagereport.h"

#include "text.h"

namespace {

std::wstring SoundnessText(const PackageFindings& found) {
  if (!found.readable) return L"the file cannot be read";
  if (found.status == PackageStatus::NoPackage) return L"no package (" + found.problem + L")";
  if (found.status == PackageStatus::Damaged) return L"damaged or incomplete (" + found.problem + L")";
  if (!found.startsWithConfig) return L"damaged (the first entry is not the configuration file Config.dat)";
  return L"sound";
}

std::wstring VersionText(int32_t version, const wchar_t* unknown) {
  return version == -1 ? L"-1 (" + std::wstring(unknown) + L")" : std::to_wstring(version);
}

// A message keeps its words on one line.
std::wstring OneLine(const std::wstring& message) {
  return text::ReplaceAll(text::ReplaceAll(message, L"\r\n", L" "), L"\n", L" ");
}

}  // namespace

std::vector<std::wstring> DescribePackage(const std::wstring& path, const PackageFindings& found,
                                          const ScannerModelRow& row) {
  std::vector<std::wstring> lines = {
      L"Package: " + path + L", " + std::to_wstring(found.size) + L" bytes",
      L"Package check: " + SoundnessText(found),
  };
  if (!found.readable || found.status != PackageStatus::Sound) return lines;
  lines.push_back(L"Model: " + found.modelKey +
                  (found.knownModel ? L" (" + row.applicationName + L", " + row.modelName + L")"
                                    : std::wstring(L" (not a model this program knows)")));
  lines.push_back(L"Entries: " + std::to_wstring(found.trailer.entryCount));
  lines.push_back(L"Settings version of the package: " + VersionText(found.trailer.version, L"unknown"));
  return lines;
}

std::wstring InstalledVersionLine(std::optional<int32_t> installedVersion) {
  if (!installedVersion) return L"Installed settings version: not looked up (no model this program knows)";
  return L"Installed settings version: " + VersionText(*installedVersion, L"none found");
}

std::wstring ForecastLine(const ImportForecast& forecast) {
  if (forecast.status != kImported)
    return L"What an import would do: refuse it (exit status " + std::to_wstring(forecast.status) +
           L") with \"" + OneLine(forecast.text) + L"\"";
  return L"What an import would do: import it, after the question \"" + OneLine(forecast.text) +
         L"\" unless started with /s or /q";
}
