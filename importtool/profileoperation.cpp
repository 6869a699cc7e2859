// The parts of profile handling that both layouts share: the same-name search and removal.
#include "profileoperation.h"

#include <cwchar>

#include "file.h"
#include "paths.h"
#include "text.h"

namespace profile {

static bool HasProfileExtension(const std::wstring& name) {
  size_t dot = name.rfind(L'.');
  return dot != std::wstring::npos && text::EqualNoCase(name.substr(dot), L".profile");
}

// The same file as listed before: a profile rewritten in between (by this import or by
// anyone else) shows other times or another size.
static bool SameListing(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
  return wcscmp(a.cFileName, b.cFileName) == 0 && CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0 &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0 && a.nFileSizeHigh == b.nFileSizeHigh &&
         a.nFileSizeLow == b.nFileSizeLow;
}

std::wstring CDisplayNames::NameOf(const std::wstring& folder, const WIN32_FIND_DATAW& listed,
                                   DisplayNameReader readName) {
  std::wstring key = text::FoldNoCase(listed.cFileName);
  auto known = known_.find(key);
  if (known != known_.end() && SameListing(known->second.listed, listed)) return known->second.name;
  std::wstring name;
  // A profile that could not be read now may be readable at the next search.
  if (readName(folder + listed.cFileName, name))
    known_[key] = Known{listed, name};
  else
    known_.erase(key);
  return name;
}

void CDisplayNames::Forget(const std::wstring& fileName) { known_.erase(text::FoldNoCase(fileName)); }

bool FindSameNamed(const std::wstring& folder, const std::wstring& baseName, std::wstring& existingBaseName,
                   DisplayNameReader readName, SameNameRule sameName, CDisplayNames& names) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  // The new profile is read once, when there is another profile to compare it with.
  bool newRead = false;
  std::wstring newName;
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
    if (!newRead) {
      readName(dir + baseName + L".profile", newName);
      newRead = true;
    }
    if (sameName(names.NameOf(dir, finder.GetFindData(), readName), newName)) {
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
