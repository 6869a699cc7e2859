// Where an import sends each entry of a package.
#include "entryroute.h"

#include "foldertext.h"
#include "packageformat.h"
#include "text.h"

const wchar_t kOrderFileName[] = L"profileorder.xml";

bool IsProfileEntry(const std::wstring& folder, const std::wstring& fileName) {
  return text::Contains(folder + fileName, L"profiles");
}

bool IsOrderFileName(const std::wstring& fileName) {
  if (text::EqualNoCase(fileName, kOrderFileName)) return true;
  // A short name keeps up to six leading characters of the long one (fewer on Wine, which
  // adds a hash), then "~" and more, and the extension's first three.
  const size_t tilde = fileName.find(L'~'), dot = fileName.rfind(L'.');
  if (tilde == std::wstring::npos || tilde == 0 || dot == std::wstring::npos || tilde > dot || dot > 8 ||
      fileName.size() - dot != 4 || !text::EqualNoCase(fileName.substr(dot), L".xml"))
    return false;
  const std::wstring stem = L"profileorder";
  return tilde <= 6 && text::EqualNoCase(fileName.substr(0, tilde), stem.substr(0, tilde));
}

EntryRoute RouteEntry(const std::wstring& folder, const std::wstring& fileName, const EntrySituation& situation) {
  if (situation.index == 0)
    return text::EqualNoCase(fileName, kConfigEntryName) ? EntryRoute::Configuration : EntryRoute::Refused;
  if (IsOrderFileName(fileName))
    return situation.machineHasOrderFile ? EntryRoute::OrderFileKept : EntryRoute::OrderFile;
  return IsProfileEntry(folder, fileName) ? EntryRoute::ProfileFile : EntryRoute::SettingsFile;
}

std::wstring EntryTarget(EntryRoute route, const EntryFolders& folders, const std::wstring& folder,
                         const std::wstring& fileName) {
  std::wstring root;
  switch (route) {
    case EntryRoute::SettingsFile:
      root = folders.settingsFolder;
      break;
    case EntryRoute::ProfileFile:
    case EntryRoute::OrderFile:
      root = folders.commonAppData;
      break;
    default:
      return std::wstring();
  }
  NormalizeFolder(root);
  // Without a folder to land in, the entry would land wherever the process happens to be.
  return root.empty() ? std::wstring() : root + folder + fileName;
}
