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

std::wstring NameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// What the export does with what lies in a guarded folder.
const wchar_t kExportFolders[] = L"the export reads or removes";

}  // namespace

std::wstring GuardedOutputMessage(const std::wstring& output, const GuardedPlace& place) {
  return GuardedPlaceRefusal(L"The package", L"overwrite", output, place, kExportFolders);
}

std::wstring GuardedLogMessage(const std::wstring& log, const GuardedPlace& place) {
  return GuardedPlaceRefusal(L"The log", L"write into", log, place, kExportFolders);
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

std::vector<GuardedPlace> ToolPlacesOf(const std::wstring& deviceFolder) {
  const fs::FolderPath programFolder = fs::ModuleFolder();
  const fs::FolderPath device = deviceFolder.empty() ? programFolder : fs::FolderPath(deviceFolder);

  std::vector<GuardedPlace> places;
  AddGuardedPlace(places, fs::ModulePath(), false, L"the export tool itself");
  if (!programFolder.IsEmpty()) {
    AddGuardedPlace(places, programFolder.File(L"cfgunpack.dll"), false, L"the import tool cfgunpack.dll");
    AddGuardedPlace(places, programFolder.File(L"TPX.ini"), false, L"the installation's TPX.ini");
  }
  if (!device.IsEmpty())
    AddGuardedPlace(places, device.File(L"TPX.dat"), false, L"the installation's TPX.dat");
  return places;
}

std::vector<GuardedPlace> GuardedPlacesOf(const ScannerModelRow& model, const std::wstring& deviceFolder) {
  // Files first: a refusal names the file itself rather than the folder it lies in.
  std::vector<GuardedPlace> places = ToolPlacesOf(deviceFolder);
  AddGuardedPlace(places, GetSharedConfigPath(model), false, L"the shared Config.dat");
  AddGuardedPlace(places, GetSharedSettingsFolder(model), true, L"the shared settings folder");
  AddGuardedPlace(places, GetSettingsFolder(model), true, L"the button settings folder");
  const fs::FolderPath appData(GetCommonAppDataFolder());
  if (!appData.IsEmpty())
    AddGuardedPlace(places, appData.Sub(model.driverFolder).File(L"profiles"), true, L"the profiles folder");
  // A file there may stand where an import keeps a model's journal: every later export would
  // take it for an import left half-way, and the next import would treat it as part of one.
  AddGuardedPlace(places, ImportJournalsFolder().Bare(), true, L"the import tool's journal folder");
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
