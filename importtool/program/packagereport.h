// What a run says about its package and this machine: the lines /verify prints and the log keeps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extractsetting.h"
#include "importdecision.h"
#include "installation.h"
#include "packagecheck.h"
#include "packagedigest.h"
#include "scannermodel.h"

// Which package a run has: "Package: <path>, <size> bytes" and its SHA-256 line.
std::vector<std::wstring> PackageIdentityLines(const std::wstring& path, std::optional<uint64_t> size,
                                               const PackageDigest& digest);
// The package's soundness, and from a sound package its model (`row`, when the model is known),
// entry count and settings version.
std::vector<std::wstring> DescribePackage(const PackageFindings& found, const ScannerModelRow& row);
// Without a value: not looked up, as the package names no model of this program. Settings that are
// there but cannot be read are told from none at all.
std::wstring InstalledVersionLine(const std::optional<InstalledVersion>& installed);
// What an import would do, for /verify.
std::wstring ForecastLine(const ImportForecast& forecast);
// The verdict in words: "Verdict: would import", "Verdict: already current", "Verdict: would
// refuse: ..." (and the status).
std::wstring VerdictLine(const ImportForecast& forecast);
// A journal an import left behind, to be put back by the next one first.
std::wstring PendingJournalLine(const SYSTEMTIME& since, const std::wstring& folder, bool readable);
// The plan of an import for /verify: the settings the package sets, the configuration keys it
// would change (old -> new), and how many files it would write, leave and remove; every such
// file goes to `details` (for the log).
std::vector<std::wstring> PlanLines(const ImportPlan& plan, bool pendingFirst, std::vector<std::wstring>& details);
