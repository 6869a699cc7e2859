// Places a package may never be written to: the files the export reads and the ones the
// installation owns. Any spelling of such a place counts (case, "..", short names, links).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scannermodel.h"

// What the platform says about one path, in a form two spellings of one place share.
struct PlaceId {
  std::wstring key;     // full path with long names, case-folded, without a trailing backslash
  bool exists = false;  // volume and file below identify the file or folder found there
  uint32_t volume = 0;
  uint64_t file = 0;
};

struct GuardedPlace {
  PlaceId id;
  bool folder = false;  // the place and everything below it
  std::wstring path;    // as the refusal names it
  std::wstring what;    // "the export tool itself", ...
};

// The output first, then every folder above it up to the root, each with what is found
// there: an existing link to a guarded folder is then seen at the link's own place.
// The guarded place that the output is or lies below, or nullptr.
const GuardedPlace* FindGuardedPlace(const std::vector<PlaceId>& outputChain,
                                     const std::vector<GuardedPlace>& guarded);

// The message that refuses an output at the guarded place found for it.
std::wstring GuardedOutputMessage(const std::wstring& output, const GuardedPlace& place);

// The edge: the platform's view of a path and of every folder above it.
PlaceId IdentifyPlace(const std::wstring& path);
std::vector<PlaceId> IdentifyOutputChain(const std::wstring& output);

// The places of this installation: the program and the import tool beside it, "TPX.dat"
// in deviceFolder (empty: beside the program), "TPX.ini", the shared "Config.dat" and
// settings folder, the button settings folder, the profiles folder and the working folder.
std::vector<GuardedPlace> GuardedPlacesOf(const ScannerModelRow& model, const std::wstring& deviceFolder);

// Empty when output may be written; otherwise the message that says why not.
std::wstring RefuseGuardedOutput(const std::wstring& output, const std::vector<GuardedPlace>& guarded);
