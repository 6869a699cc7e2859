// Places a tool's output or log may never be written to, and the decision whether a path is or
// lies below one of them. Any spelling of such a place counts (case, "..", short names, links).
#pragma once
#include <functional>
#include <string>
#include <vector>

struct GuardedPlace {
  std::wstring path;    // full, with long names, without a trailing backslash
  bool folder = false;  // the place and everything below it
  std::wstring what;    // how the refusal names it: "the export tool itself", ...
};

// Whether two paths name one existing file or folder (a short name, a link, another case).
using SameEntryTest = std::function<bool(const std::wstring& a, const std::wstring& b)>;

// The guarded place that the output is or lies below, or nullptr. outputChain: the output's
// full path with long names, then every folder above it up to the root; a step and a place
// are one when their texts are equal without regard to case, or when sameEntry says so (an
// existing link to a guarded folder is then seen at the link's own place).
const GuardedPlace* FindGuardedPlace(const std::vector<std::wstring>& outputChain,
                                     const std::vector<GuardedPlace>& guarded,
                                     const SameEntryTest& sameEntry);

// The message that refuses `subject` ("The package", "The log") at `path`, found at `place`:
// it would `fileVerb` a guarded file, or lie in a guarded folder, which `tool` ("the export
// reads or removes") says what is done with.
std::wstring GuardedPlaceRefusal(const wchar_t* subject, const wchar_t* fileVerb, const std::wstring& path,
                                 const GuardedPlace& place, const wchar_t* tool);

// The edge. The full path of path with the long names of the part that exists.
std::wstring LongFullPath(const std::wstring& path);
GuardedPlace MakeGuardedPlace(const std::wstring& path, bool folder, const std::wstring& what);
// Adds a place given by an absolute path; an unknown folder leaves a relative text, which must
// not guard the current folder.
void AddGuardedPlace(std::vector<GuardedPlace>& places, const std::wstring& path, bool folder,
                     const std::wstring& what);
std::vector<std::wstring> OutputChain(const std::wstring& output);
