// What a run says about its package and this machine: the lines /verify prints and the log keeps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "importdecision.h"
#include "packagecheck.h"
#include "scannermodel.h"

// The package's path and size, its soundness, and from a sound package its model (`row`, when
// the model is known), entry count and settings version.
std::vector<std::wstring> DescribePackage(const std::wstring& path, const PackageFindings& found,
                                          const ScannerModelRow& row);
// Without a value: not looked up, as the package names no model of this program.
std::wstring InstalledVersionLine(std::optional<int32_t> installedVersion);
// What an import would do, for /verify.
std::wstring ForecastLine(const ImportForecast& forecast);
