// Places a package or the export's log may never be written to: the files the export reads
// and the ones the installation owns. Any spelling of such a place counts (case, "..", short
// names, links).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "placeguard.h"
#include "scannermodel.h"

// The message that refuses an output at the guarded place found for it.
std::wstring GuardedOutputMessage(const std::wstring& output, const GuardedPlace& place);

// Whether a file name has the form of the temporary file a package is first written to.
bool IsPackageTemporaryName(const std::wstring& name);

// What the log would write into, or nothing. A log appends to whatever is at its place, so
// besides the guarded places it must not name the package nor a file of the package's
// temporary form beside it. logChain, outputChain: as OutputChain gives them (the output's
// empty when there is none); places are compared as FindGuardedPlace compares them.
std::optional<GuardedPlace> FindLogConflict(const std::vector<std::wstring>& logChain,
                                            const std::vector<std::wstring>& outputChain,
                                            const std::vector<GuardedPlace>& guarded,
                                            const SameEntryTest& sameEntry);

// The message that refuses the log at the place found for it.
std::wstring GuardedLogMessage(const std::wstring& log, const GuardedPlace& place);

// The edge. The places every installation has, known without its model: the program and the import
// tool beside it, "TPX.ini", and "TPX.dat" in deviceFolder (empty: beside the program).
std::vector<GuardedPlace> ToolPlacesOf(const std::wstring& deviceFolder);
// The places of this installation: those of ToolPlacesOf, the shared "Config.dat" and
// settings folder, the button settings folder, the profiles folder, and the folder where the
// import tool keeps its journals.
std::vector<GuardedPlace> GuardedPlacesOf(const ScannerModelRow& model, const std::wstring& deviceFolder);

// Empty when output may be written; otherwise the message that says why not.
std::wstring RefuseGuardedOutput(const std::wstring& output, const std::vector<GuardedPlace>& guarded);
// Empty when the log may be written; otherwise the message that says why not. output: the
// package's full path, empty when none is known.
std::wstring RefuseGuardedLog(const std::wstring& log, const std::wstring& output,
                              const std::vector<GuardedPlace>& guarded);
