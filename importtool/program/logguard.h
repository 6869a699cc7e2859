// Places the import's log may never be written to: whatever the import reads or changes. A log
// appends to whatever is at its place, and an import puts back what it changed, not what its log
// wrote into.
#pragma once
#include <string>
#include <vector>

#include "placeguard.h"
#include "scannermodel.h"

// The places of an import of `packagePath`: the package itself, "TPX.ini" and the configuration
// program beside it, the import tool's journal folder and, for a model this program knows
// (`model` not null), the shared "Config.dat", the shared settings folder (both button settings
// folders are in it), the button settings folder in use, the profiles folder and the folder the
// import removes when it is done.
std::vector<GuardedPlace> ImportGuardedPlaces(const std::wstring& packagePath, const ScannerModelRow* model);

// Empty when the log may be written; otherwise the message that says why not. Reads no more of
// the package than its trailer, for its model.
std::wstring RefuseImportLog(const std::wstring& log, const std::wstring& packagePath);
