// Whether an output or a log would be written to a guarded place, whatever its spelling.
#include "placeguard.h"

#include <windows.h>

#include "filesystem.h"
#include "text.h"

namespace {

// Strips every trailing backslash, so "C:\" becomes "C:"; OutputChain puts a root's backslash
// back.
std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// The case-blind text test runs first; sameEntry, which asks the platform, is called only when the
// texts differ.
bool SamePlace(const std::wstring& step, const GuardedPlace& place, const SameEntryTest& sameEntry) {
  return text::EqualNoCase(step, place.path) || sameEntry(step, place.path);
}

// A drive letter with a backslash, or a "\\" network prefix; "C:out" is drive-relative and so not
// absolute.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
}

}  // namespace

const GuardedPlace* FindGuardedPlace(const std::vector<std::wstring>& outputChain,
                                     const std::vector<GuardedPlace>& guarded,
                                     const SameEntryTest& sameEntry) {
  // With no output there is nothing to guard against.
  if (outputChain.empty()) return nullptr;
  for (const GuardedPlace& place : guarded) {
    // A guarded file matches only the output itself, the chain's first step; a guarded folder
    // matches the output or any folder above it. The first place in `guarded` that matches is
    // returned.
    if (!place.folder) {
      if (SamePlace(outputChain.front(), place, sameEntry)) return &place;
      continue;
    }
    for (const std::wstring& step : outputChain)
      if (SamePlace(step, place, sameEntry)) return &place;
  }
  return nullptr;
}

std::wstring GuardedPlaceRefusal(const wchar_t* subject, const wchar_t* fileVerb, const std::wstring& path,
                                 const GuardedPlace& place, const wchar_t* tool) {
  // A folder refusal tells what `tool` does there; a file refusal uses `fileVerb` instead.
  if (place.folder)
    return std::wstring(subject) + L" cannot be written to " + path + L": it would lie in " + place.what +
           L" (" + place.path + L"), which " + tool + L". Choose another place.";
  return std::wstring(subject) + L" cannot be written to " + path + L": it would " + fileVerb + L" " +
         place.what + L" (" + place.path + L"). Choose another place.";
}

// A short name (PROGRA~1) names the same place as its long name, but only the platform knows
// that, and only for the part that exists: the rest is kept as given.
std::wstring LongFullPath(const std::wstring& path) {
  const std::wstring full = WithoutTrailingBackslash(fs::FullPath(path));
  std::wstring head = full, tail;
  // Tries the whole path, then ever shorter heads, moving each cut name onto `tail`. For
  // "C:\LONGNA~1\new\out.zip" where only the first folder exists, the first two tries fail and
  // "C:\LONGNA~1" gives its long name, followed by "\new\out.zip".
  while (!head.empty()) {
    // With no buffer the call returns the room needed, terminator included, or 0 when the head
    // does not exist.
    DWORD needed = GetLongPathNameW(head.c_str(), nullptr, 0);
    if (needed != 0) {
      std::vector<wchar_t> buffer(needed);
      DWORD length = GetLongPathNameW(head.c_str(), buffer.data(), needed);
      // A length at or above `needed` means the name grew between the two calls, so this head is
      // treated as unresolved.
      if (length != 0 && length < needed)
        return WithoutTrailingBackslash(std::wstring(buffer.data(), length)) + tail;
    }
    const size_t cut = head.find_last_of(L'\\');
    // No backslash left means nothing exists; the full path is used as given.
    if (cut == std::wstring::npos) break;
    tail = head.substr(cut) + tail;
    head.erase(cut);
  }
  return full;
}

GuardedPlace MakeGuardedPlace(const std::wstring& path, bool folder, const std::wstring& what) {
  GuardedPlace place;
  place.path = LongFullPath(path);
  place.folder = folder;
  place.what = what;
  return place;
}

void AddGuardedPlace(std::vector<GuardedPlace>& places, const std::wstring& path, bool folder,
                     const std::wstring& what) {
  if (IsAbsolute(path)) places.push_back(MakeGuardedPlace(path, folder, what));
}

// For "C:\a\b.txt" the chain is "C:\a\b.txt", "C:\a", "C:\", which FindGuardedPlace walks from the
// output upward.
std::vector<std::wstring> OutputChain(const std::wstring& output) {
  std::vector<std::wstring> chain;
  std::wstring step = LongFullPath(output);
  while (!step.empty()) {
    // A drive root keeps its backslash: "C:" alone names the current folder of the drive.
    chain.push_back(step.size() == 2 && step[1] == L':' ? step + L"\\" : step);
    const size_t cut = step.find_last_of(L'\\');
    if (cut == std::wstring::npos) break;
    step.erase(cut);
  }
  return chain;
}
