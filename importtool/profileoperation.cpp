// The parts of profile handling that both layouts share: the same-name search and removal.
#include "profileoperation.h"

#include "file.h"
#include "paths.h"
#include "text.h"

namespace profile {

static bool HasProfileExtension(const std::wstring& name) {
  size_t dot = name.rfind(L'.');
  return dot != std::wstring::npos && text::EqualNoCase(name.substr(dot), L".profile");
}

bool FindSameNamed(const std::wstring& folder, const std::wstring& baseName, std::wstring& existingBaseName,
                   DisplayNameReader readName, SameNameRule sameName) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  CFileFind finder;
  bool more = finder.FindFile(dir + L"*.*");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    std::wstring name = finder.GetFileName();
    if (!HasProfileExtension(name)) continue;
    // A profile's identifier is its name up to the first dot, whatever follows.
    std::wstring base = name.substr(0, name.find(L'.'));
    if (text::EqualNoCase(base, baseName)) continue;
    // The new profile is read again for every candidate: the folder is small and
    // this keeps no state between candidates.
    if (sameName(readName(dir + name), readName(dir + baseName + L".profile"))) {
      existingBaseName = base;
      return true;
    }
  }
  return false;
}

void RemoveFiles(const std::vector<std::wstring>& paths) {
  for (const auto& path : paths) {
    // An older profile may lack its companion file; that is not a reason to keep the other one.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
    }
    CFile::Remove(path.c_str());
  }
}

}  // namespace profile
