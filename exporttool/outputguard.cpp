// Refuses a package output or a log that would overwrite the installation the export reads,
// the tools themselves, or the import tool's journals.
#include "outputguard.h"

#include <windows.h>

#include <cwctype>
#include <vector>

#include "archivesetting.h"
#include "filesystem.h"
#include "importstate.h"
#include "installation.h"
#include "text.h"

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

bool SamePlace(const std::wstring& step, const GuardedPlace& place, const SameEntryTest& sameEntry) {
  return text::EqualNoCase(step, place.path) || sameEntry(step, place.path);
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
}

void AddPlace(std::vector<GuardedPlace>& places, const std::wstring& path, bool folder,
              const std::wstring& what) {
  // An unknown folder would leave a relative text, which must not guard the current folder.
  if (IsAbsolute(path)) places.push_back(MakeGuardedPlace(path, folder, what));
}

std::wstring NameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring Refusal(const wchar_t* subject, const wchar_t* fileVerb, const std::wstring& path,
                     const GuardedPlace& place) {
  if (place.folder)
    return std::wstring(subject) + L" cannot be written to " + path + L": it would lie in " + place.what +
           L" (" + place.path + L"), which the export reads or removes. Choose another place.";
  return std::wstring(subject) + L" cannot be written to " + path + L": it would " + fileVerb + L" " +
         place.what + L" (" + place.path + L"). Choose another place.";
}

}  // namespace

const GuardedPlace* FindGuardedPlace(const std::vector<std::wstring>& outputChain,
                                     const std::vector<GuardedPlace>& guarded,
                                     const SameEntryTest& sameEntry) {
  if (outputChain.empty()) return nullptr;
  for (const GuardedPlace& place : guarded) {
    if (!place.folder) {
      if (SamePlace(outputChain.front(), place, sameEntry)) return &place;
      continue;
    }
    for (const std::wstring& step : outputChain)
      if (SamePlace(step, place, sameEntry)) return &place;
  }
  return nullptr;
}

std::wstring GuardedOutputMessage(const std::wstring& output, const GuardedPlace& place) {
  return Refusal(L"The package", L"overwrite", output, place);
}

std::wstring GuardedLogMessage(const std::wstring& log, const GuardedPlace& place) {
  return Refusal(L"The log", L"write into", log, place);
}

// The platform's temporary names: the prefix, one to four hexadecimal digits, ".tmp".
bool IsPackageTemporaryName(const std::wstring& name) {
  const std::wstring prefix = kPackageTemporaryPrefix, extension = L".tmp";
  if (name.size() <= prefix.size() + extension.size() || name.size() > prefix.size() + 4 + extension.size())
    return false;
  if (!text::EqualNoCase(name.substr(0, prefix.size()), prefix) ||
      !text::EqualNoCase(name.substr(name.size() - extension.size()), extension))
    return false;
  for (size_t i = prefix.size(); i < name.size() - extension.size(); ++i)
    if (!iswxdigit(name[i])) return false;
  return true;
}

std::optional<GuardedPlace> FindLogConflict(const std::vector<std::wstring>& logChain,
                                            const std::vector<std::wstring>& outputChain,
                                            const std::vector<GuardedPlace>& guarded,
                                            const SameEntryTest& sameEntry) {
  if (const GuardedPlace* place = FindGuardedPlace(logChain, guarded, sameEntry)) return *place;
  if (logChain.empty() || outputChain.empty()) return std::nullopt;
  GuardedPlace package;
  package.path = outputChain.front();
  package.what = L"the package";
  if (FindGuardedPlace(logChain, {package}, sameEntry)) return package;
  // The temporary file is named only once the export runs; a log of that form beside the
  // package could be it.
  if (logChain.size() < 2 || outputChain.size() < 2 || !IsPackageTemporaryName(NameOf(logChain.front())))
    return std::nullopt;
  GuardedPlace folder;
  folder.path = outputChain[1];
  if (FindGuardedPlace({logChain[1]}, {folder}, sameEntry) == nullptr) return std::nullopt;
  GuardedPlace temporary;
  temporary.path = fs::FolderPath(outputChain[1]).File(std::wstring(kPackageTemporaryPrefix) + L"XXXX.tmp");
  temporary.what = L"the package's temporary file";
  return temporary;
}

// A short name (PROGRA~1) names the same place as its long name, but only the platform knows
// that, and only for the part that exists: the rest is kept as given.
std::wstring LongFullPath(const std::wstring& path) {
  const std::wstring full = WithoutTrailingBackslash(fs::FullPath(path));
  std::wstring head = full, tail;
  while (!head.empty()) {
    DWORD needed = GetLongPathNameW(head.c_str(), nullptr, 0);
    if (needed != 0) {
      std::vector<wchar_t> buffer(needed);
      DWORD length = GetLongPathNameW(head.c_str(), buffer.data(), needed);
      if (length != 0 && length < needed)
        return WithoutTrailingBackslash(std::wstring(buffer.data(), length)) + tail;
    }
    const size_t cut = head.find_last_of(L'\\');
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

std::vector<GuardedPlace> ToolPlacesOf(const std::wstring& deviceFolder) {
  const fs::FolderPath programFolder = fs::ModuleFolder();
  const fs::FolderPath device = deviceFolder.empty() ? programFolder : fs::FolderPath(deviceFolder);

  std::vector<GuardedPlace> places;
  AddPlace(places, fs::ModulePath(), false, L"the export tool itself");
  if (!programFolder.IsEmpty()) {
    AddPlace(places, programFolder.File(L"cfgunpack.dll"), false, L"the import tool cfgunpack.dll");
    AddPlace(places, programFolder.File(L"TPX.ini"), false, L"the installation's TPX.ini");
  }
  if (!device.IsEmpty()) AddPlace(places, device.File(L"TPX.dat"), false, L"the installation's TPX.dat");
  return places;
}

std::vector<GuardedPlace> GuardedPlacesOf(const ScannerModelRow& model, const std::wstring& deviceFolder) {
  // Files first: a refusal names the file itself rather than the folder it lies in.
  std::vector<GuardedPlace> places = ToolPlacesOf(deviceFolder);
  AddPlace(places, GetSharedConfigPath(model), false, L"the shared Config.dat");
  AddPlace(places, GetSharedSettingsFolder(model), true, L"the shared settings folder");
  AddPlace(places, GetSettingsFolder(model), true, L"the button settings folder");
  const fs::FolderPath appData(GetCommonAppDataFolder());
  if (!appData.IsEmpty())
    AddPlace(places, appData.Sub(model.driverFolder).File(L"profiles"), true, L"the profiles folder");
  // A file there may stand where an import keeps a model's journal: every later export would
  // take it for an import left half-way, and the next import would treat it as part of one.
  AddPlace(places, ImportJournalsFolder().Bare(), true, L"the import tool's journal folder");
  return places;
}

std::wstring RefuseGuardedOutput(const std::wstring& output, const std::vector<GuardedPlace>& guarded) {
  const GuardedPlace* place = FindGuardedPlace(OutputChain(output), guarded, fs::SameEntry);
  return place == nullptr ? std::wstring() : GuardedOutputMessage(output, *place);
}

std::wstring RefuseGuardedLog(const std::wstring& log, const std::wstring& output,
                              const std::vector<GuardedPlace>& guarded) {
  const std::optional<GuardedPlace> place =
      FindLogConflict(OutputChain(log), output.empty() ? std::vector<std::wstring>() : OutputChain(output),
                      guarded, fs::SameEntry);
  return place ? GuardedLogMessage(log, *place) : std::wstring();
}
