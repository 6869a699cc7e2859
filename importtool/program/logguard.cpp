// Refuses an import's log at a place the import reads or changes.
#include "logguard.h"

#include "filesystem.h"
#include "foldertext.h"
#include "importstate.h"
#include "installation.h"
#include "package.h"

// Collects the places an import reads or changes and checks a log path against them.
// ImportGuardedPlaces builds the list from the package path and, when the package's model is
// known, from the model row. RefuseImportLog reads only the package's trailer to find that model,
// then lets FindGuardedPlace compare the log's output chain with the list, and turns the place it
// returns into a refusal message.
std::vector<GuardedPlace> ImportGuardedPlaces(const std::wstring& packagePath, const ScannerModelRow* model) {
  // Files first: a refusal names the file itself rather than the folder it lies in.
  std::vector<GuardedPlace> places;
  AddGuardedPlace(places, packagePath, false, L"the package");
  std::wstring beside;
  GetFolderOfPath(packagePath, beside);
  if (!beside.empty()) {
    AddGuardedPlace(places, beside + L"TPX.ini", false, L"the installation's TPX.ini");
    AddGuardedPlace(places, beside + L"RUZOZI.exe", false, L"the configuration program RUZOZI.exe");
  }
  // Without both names these would be the common folders themselves.
  if (model && !model->applicationName.empty() && !model->modelName.empty()) {
    AddGuardedPlace(places, GetSharedConfigPath(*model), false, L"the shared Config.dat");
    AddGuardedPlace(places, GetSharedSettingsFolder(*model), true, L"the shared settings folder");
    AddGuardedPlace(places, GetSettingsFolder(*model, beside), true, L"the button settings folder");
    const fs::FolderPath appData(GetCommonAppDataFolder());
    if (!appData.IsEmpty()) {
      if (!model->driverFolder.empty())
        AddGuardedPlace(places, appData.Sub(model->driverFolder).File(L"profiles"), true,
                        L"the profiles folder");
      AddGuardedPlace(places, appData.Sub(model->applicationName).Sub(model->modelName).Bare(), true,
                      L"the folder the import removes when it is done");
    }
  }
  AddGuardedPlace(places, ImportJournalsFolder().Bare(), true, L"the import tool's journal folder");
  return places;
}

std::wstring RefuseImportLog(const std::wstring& log, const std::wstring& packagePath) {
  CPackageReader reader;
  PackageTrailer trailer;
  ScannerModelRow row;
  // Any failure to open the package, read its trailer or find its model key leaves known false,
  // and the list then holds only the package, the two files beside it and the journal folder.
  const bool known = reader.Open(packagePath) && reader.ReadTrailer(trailer) &&
                     g_scannerModel->HasKey(TrailerModelKey(trailer));
  if (known) row = g_scannerModel->GetByKey(TrailerModelKey(trailer));
  const std::vector<GuardedPlace> places = ImportGuardedPlaces(packagePath, known ? &row : nullptr);
  const GuardedPlace* place = FindGuardedPlace(OutputChain(log), places, fs::SameEntry);
  // An empty string means no guarded place was found, so the log may be written.
  return place ? GuardedPlaceRefusal(L"The log", L"write into", log, *place, L"the import reads or changes")
               : std::wstring();
}
