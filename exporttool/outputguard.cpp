// Refuses a package output that would overwrite the installation the export reads, the
// tools themselves, or the working folder the export deletes when it ends.
#include "outputguard.h"

#include <windows.h>

#include <vector>

#include "archivesetting.h"
#include "handle.h"
#include "installation.h"
#include "paths.h"
#include "text.h"

namespace {

bool SamePlace(const PlaceId& a, const PlaceId& b) {
  if (!a.key.empty() && a.key == b.key) return true;
  return a.exists && b.exists && a.volume == b.volume && a.file == b.file;
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// The long form of the part of path that exists, followed by the rest as given: a short
// name (PROGRA~1) names the same place as its long name, but only the platform knows that.
std::wstring LongPath(const std::wstring& full) {
  std::wstring head = WithoutTrailingBackslash(full), tail;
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
  return WithoutTrailingBackslash(full);
}

// The file or folder found at path (a link is followed to what it points to), without
// reading or changing it, and also while another program holds it.
void ReadIdentity(const std::wstring& path, PlaceId& id) {
  CScopedHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.IsValid() || !GetFileInformationByHandle(handle.Get(), &info)) return;
  id.exists = true;
  id.volume = info.dwVolumeSerialNumber;
  id.file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

PlaceId IdentifyLongPath(const std::wstring& longPath) {
  PlaceId id;
  id.key = text::FoldNoCase(longPath);
  // A drive root keeps its backslash for the platform: "C:" alone is the current folder there.
  ReadIdentity(longPath.size() == 2 && longPath[1] == L':' ? longPath + L"\\" : longPath, id);
  return id;
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
}

void AddPlace(std::vector<GuardedPlace>& places, const std::wstring& path, bool folder,
              const std::wstring& what) {
  // An unknown folder would leave a relative text, which must not guard the current folder.
  if (!IsAbsolute(path)) return;
  GuardedPlace place;
  place.path = WithoutTrailingBackslash(path);
  place.id = IdentifyPlace(place.path);
  place.folder = folder;
  place.what = what;
  places.push_back(place);
}

}  // namespace

const GuardedPlace* FindGuardedPlace(const std::vector<PlaceId>& outputChain,
                                     const std::vector<GuardedPlace>& guarded) {
  if (outputChain.empty()) return nullptr;
  for (const GuardedPlace& place : guarded) {
    if (!place.folder) {
      if (SamePlace(outputChain.front(), place.id)) return &place;
      continue;
    }
    for (const PlaceId& step : outputChain)
      if (SamePlace(step, place.id)) return &place;
  }
  return nullptr;
}

std::wstring GuardedOutputMessage(const std::wstring& output, const GuardedPlace& place) {
  if (place.folder)
    return L"The package cannot be written to " + output + L": it would lie in " + place.what + L" (" +
           place.path + L"), which the export reads or removes. Choose another place.";
  return L"The package cannot be written to " + output + L": it would overwrite " + place.what + L" (" +
         place.path + L"). Choose another place.";
}

PlaceId IdentifyPlace(const std::wstring& path) { return IdentifyLongPath(LongPath(GetFullPath(path))); }

std::vector<PlaceId> IdentifyOutputChain(const std::wstring& output) {
  std::vector<PlaceId> chain;
  std::wstring step = LongPath(GetFullPath(output));
  while (!step.empty()) {
    chain.push_back(IdentifyLongPath(step));
    const size_t cut = step.find_last_of(L'\\');
    if (cut == std::wstring::npos) break;
    step.erase(cut);
  }
  return chain;
}

std::vector<GuardedPlace> GuardedPlacesOf(const ScannerModelRow& model, const std::wstring& deviceFolder) {
  std::wstring program, programFolder;
  GetModulePath(nullptr, program);
  GetModuleFolder(nullptr, programFolder);
  std::wstring device = deviceFolder.empty() ? programFolder : deviceFolder;
  NormalizeFolder(device);

  std::vector<GuardedPlace> places;
  // Files first: a refusal names the file itself rather than the folder it lies in.
  AddPlace(places, program, false, L"the export tool itself");
  if (!programFolder.empty()) {
    AddPlace(places, programFolder + L"cfgunpack.dll", false, L"the import tool cfgunpack.dll");
    AddPlace(places, programFolder + L"TPX.ini", false, L"the installation's TPX.ini");
  }
  if (!device.empty()) AddPlace(places, device + L"TPX.dat", false, L"the installation's TPX.dat");
  AddPlace(places, GetSharedConfigPath(model), false, L"the shared Config.dat");
  AddPlace(places, GetSharedSettingsFolder(model), true, L"the shared settings folder");
  AddPlace(places, GetSettingsFolder(model), true, L"the button settings folder");
  const std::wstring appData = GetCommonAppDataFolder();
  if (!appData.empty())
    AddPlace(places, appData + model.driverFolder + L"\\profiles", true, L"the profiles folder");
  AddPlace(places, CArchiveSetting::WorkingFolder(), true, L"the export's working folder");
  return places;
}

std::wstring RefuseGuardedOutput(const std::wstring& output, const std::vector<GuardedPlace>& guarded) {
  const GuardedPlace* place = FindGuardedPlace(IdentifyOutputChain(output), guarded);
  return place == nullptr ? std::wstring() : GuardedOutputMessage(output, *place);
}
