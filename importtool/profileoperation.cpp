// The parts of profile handling that both layouts share: the same-name search and removal.
#include "profileoperation.h"

#include "file.h"
#include "paths.h"
#include "text.h"

namespace profile {

bool HasProfileExtension(const std::wstring& fileName) {
  size_t dot = fileName.rfind(L'.');
  return dot != std::wstring::npos && text::EqualNoCase(fileName.substr(dot), L".profile");
}

bool MayBeShortProfileName(const std::wstring& fileName) {
  size_t dot = fileName.rfind(L'.');
  return dot != std::wstring::npos && fileName.find(L'~') < dot && text::EqualNoCase(fileName.substr(dot), L".pro");
}

// A profile's identifier is its name up to the first dot, whatever follows.
static std::wstring BaseOf(const std::wstring& fileName) { return fileName.substr(0, fileName.find(L'.')); }

bool CDisplayNames::List(const std::wstring& dir) {
  CFileFind finder;
  bool more = finder.FindFile(dir + L"*.*");
  if (!more) return false;
  while (more) {
    more = finder.FindNextFile();
    if (!finder.IsDirectory() && HasProfileExtension(finder.GetFileName())) Add(finder.GetFileName());
  }
  return true;
}

CDisplayNames::Profile* CDisplayNames::Find(const std::wstring& fileName) {
  auto same = profiles_.equal_range(text::FoldNoCase(fileName));
  for (auto it = same.first; it != same.second; ++it)
    if (text::EqualNoCase(it->second.fileName, fileName)) return &it->second;
  return nullptr;
}

CDisplayNames::Profile& CDisplayNames::Add(const std::wstring& fileName) {
  Profile added;
  added.fileName = fileName;
  return profiles_.emplace(text::FoldNoCase(fileName), added)->second;
}

void CDisplayNames::Written(const std::wstring& fileName) {
  // Before the first listing there is nothing to keep up to date: the listing sees the file.
  if (!listed_) return;
  // A file written again keeps the name the folder lists it under.
  if (Profile* known = Find(fileName)) {
    known->known = false;
    known->name.clear();
    return;
  }
  Add(fileName);
}

void CDisplayNames::Removed(const std::wstring& fileName) {
  auto same = profiles_.equal_range(text::FoldNoCase(fileName));
  for (auto it = same.first; it != same.second; ++it)
    if (text::EqualNoCase(it->second.fileName, fileName)) {
      profiles_.erase(it);
      return;
    }
}

void CDisplayNames::Reset() {
  listed_ = false;
  profiles_.clear();
}

std::wstring CDisplayNames::NameOf(const std::wstring& dir, Profile& profile, DisplayNameReader readName) {
  if (profile.known) return profile.name;
  std::wstring name;
  // A profile that could not be read now may be readable at the next search.
  if (readName(dir + profile.fileName, name)) {
    profile.known = true;
    profile.name = name;
  }
  return name;
}

bool CDisplayNames::FindSameNamed(const std::wstring& folder, const std::wstring& baseName,
                                  std::wstring& existingBaseName, DisplayNameReader readName,
                                  SameNameRule sameName) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  // A folder that cannot be listed has no other profile, as at every search before.
  if (!listed_ && !(listed_ = List(dir))) return false;
  // The new profile is read once, when there is another profile to compare it with.
  bool newRead = false;
  std::wstring newName;
  std::vector<std::wstring> matching;
  for (auto& entry : profiles_) {
    Profile& candidate = entry.second;
    if (text::EqualNoCase(BaseOf(candidate.fileName), baseName)) continue;
    if (!newRead) {
      Profile* own = Find(baseName + L".profile");
      if (own)
        newName = NameOf(dir, *own, readName);
      else
        readName(dir + baseName + L".profile", newName);
      newRead = true;
    }
    if (sameName(NameOf(dir, candidate, readName), newName)) matching.push_back(candidate.fileName);
  }
  if (matching.empty()) return false;
  if (matching.size() == 1) {
    existingBaseName = BaseOf(matching.front());
    return true;
  }
  // Only where several match does the order count: the first in the platform's listing.
  return FirstInListing(dir, baseName, newName, readName, sameName, existingBaseName);
}

bool CDisplayNames::FirstInListing(const std::wstring& dir, const std::wstring& baseName,
                                   const std::wstring& newName, DisplayNameReader readName, SameNameRule sameName,
                                   std::wstring& existingBaseName) {
  CFileFind finder;
  bool more = finder.FindFile(dir + L"*.*");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    std::wstring name = finder.GetFileName();
    if (!HasProfileExtension(name)) continue;
    std::wstring base = BaseOf(name);
    if (text::EqualNoCase(base, baseName)) continue;
    Profile* listed = Find(name);
    if (sameName(NameOf(dir, listed ? *listed : Add(name), readName), newName)) {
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
