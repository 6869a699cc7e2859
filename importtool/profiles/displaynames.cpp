// The display names of one profile folder as an import knows them, and the same-name search over them.
#include "displaynames.h"

#include <vector>

#include "filesystem.h"
#include "foldertext.h"
#include "sidebyside.h"
#include "text.h"

namespace profile {

namespace {

// Readers of display names at once: the files are small, and the platform's opening of each is
// what takes the time.
constexpr size_t kNameReaders = 4;

}  // namespace

bool NameRule::Same(const std::wstring& a, const std::wstring& b) const {
  return (unnamedAlike || (!a.empty() && !b.empty())) && text::EqualNoCase(a, b);
}

bool HasProfileExtension(const std::wstring& fileName) {
  size_t dot = fileName.rfind(L'.');
  return dot != std::wstring::npos && text::EqualNoCase(fileName.substr(dot), L".profile");
}

bool MayBeShortProfileName(const std::wstring& fileName) {
  size_t dot = fileName.rfind(L'.');
  return dot != std::wstring::npos && fileName.find(L'~') < dot &&
         text::EqualNoCase(fileName.substr(dot), L".pro");
}

// A profile's identifier is its name up to the first dot, whatever follows.
static std::wstring BaseOf(const std::wstring& fileName) { return fileName.substr(0, fileName.find(L'.')); }

bool CDisplayNames::List(const std::wstring& dir) {
  return fs::ForEachEntry(fs::FolderPath(dir), [this](const fs::Entry& entry) {
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && HasProfileExtension(entry.name)) Add(entry.name);
    return true;
  });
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
  Profile& profile = profiles_.emplace(text::FoldNoCase(fileName), added)->second;
  unknown_.insert(&profile);
  return profile;
}

void CDisplayNames::Learn(Profile& profile, const std::wstring& name) {
  Unlearn(profile);
  profile.known = true;
  profile.name = name;
  named_.emplace(text::FoldNoCase(name), &profile);
  unknown_.erase(&profile);
}

void CDisplayNames::Unlearn(Profile& profile) {
  if (!profile.known) return;
  auto same = named_.equal_range(text::FoldNoCase(profile.name));
  for (auto it = same.first; it != same.second; ++it)
    if (it->second == &profile) {
      named_.erase(it);
      break;
    }
  profile.known = false;
  profile.name.clear();
}

void CDisplayNames::Written(const std::wstring& fileName) {
  // Before the first listing there is nothing to keep up to date: the listing sees the file.
  if (!listed_) return;
  // A file written again keeps the name the folder lists it under.
  if (Profile* known = Find(fileName)) {
    Unlearn(*known);
    unknown_.insert(known);
    return;
  }
  Add(fileName);
}

void CDisplayNames::Removed(const std::wstring& fileName) {
  auto same = profiles_.equal_range(text::FoldNoCase(fileName));
  for (auto it = same.first; it != same.second; ++it)
    if (text::EqualNoCase(it->second.fileName, fileName)) {
      Unlearn(it->second);
      unknown_.erase(&it->second);
      profiles_.erase(it);
      return;
    }
}

void CDisplayNames::Reset() {
  listed_ = false;
  unknown_.clear();
  named_.clear();
  profiles_.clear();
}

// Each file is read on its own, so many are read side by side: a folder's first search reads
// every profile in it, and most of the time of each read is the platform's opening of the file.
std::vector<CDisplayNames::ReadName> CDisplayNames::ReadNames(const std::wstring& dir,
                                                              const std::vector<Profile*>& profiles,
                                                              DisplayNameReader readName) {
  std::vector<ReadName> names(profiles.size());
  fs::SideBySide(profiles.size(), kNameReaders, 16, [&](const auto& take) {
    for (size_t i; take(i);) names[i].whole = readName(dir + profiles[i]->fileName, names[i].name);
  });
  return names;
}

std::wstring CDisplayNames::NameOf(const std::wstring& dir, Profile& profile, DisplayNameReader readName) {
  if (profile.known) return profile.name;
  std::wstring name;
  // A profile that could not be read now may be readable at the next search.
  if (readName(dir + profile.fileName, name)) Learn(profile, name);
  return name;
}

bool CDisplayNames::FindSameNamed(const std::wstring& folder, const std::wstring& baseName,
                                  std::wstring& existingBaseName, const NameRule& rule,
                                  const std::string* bytes) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  // A folder that cannot be listed has no other profile, as at every search before.
  if (!listed_ && !(listed_ = List(dir))) return false;
  std::wstring newName;
  Profile* own = Find(baseName + L".profile");
  if (bytes && rule.parse(*bytes, newName)) {
    if (own) Learn(*own, newName);
  } else if (own) {
    newName = NameOf(dir, *own, rule.read);
  } else {
    rule.read(dir + baseName + L".profile", newName);
  }

  std::vector<Profile*> matching;
  auto consider = [&](Profile& candidate, const std::wstring& name) {
    if (!text::EqualNoCase(BaseOf(candidate.fileName), baseName) && rule.Same(name, newName))
      matching.push_back(&candidate);
  };
  // Names not known yet are read now: after the listing all of them, later those written
  // since and those that could not be read whole.
  std::vector<Profile*> unread;
  for (Profile* candidate : unknown_)
    if (!text::EqualNoCase(BaseOf(candidate->fileName), baseName)) unread.push_back(candidate);
  const std::vector<ReadName> names = ReadNames(dir, unread, rule.read);
  for (size_t i = 0; i < unread.size(); ++i) {
    // A profile that could not be read now may be readable at the next search.
    if (names[i].whole) Learn(*unread[i], names[i].name);
    if (!unread[i]->known) consider(*unread[i], names[i].name);
  }
  // A matching name is the same text but for case: it has the same key.
  auto same = named_.equal_range(text::FoldNoCase(newName));
  for (auto it = same.first; it != same.second; ++it) consider(*it->second, it->second->name);

  if (matching.empty()) return false;
  if (matching.size() == 1) {
    existingBaseName = BaseOf(matching.front()->fileName);
    return true;
  }
  // Only where several match does the order count: the first in the platform's listing.
  return FirstInListing(dir, baseName, newName, rule, existingBaseName);
}

bool CDisplayNames::FirstInListing(const std::wstring& dir, const std::wstring& baseName,
                                   const std::wstring& newName, const NameRule& rule,
                                   std::wstring& existingBaseName) {
  bool found = false;
  fs::ForEachEntry(fs::FolderPath(dir), [&](const fs::Entry& entry) {
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    const std::wstring& name = entry.name;
    if (!HasProfileExtension(name)) return true;
    std::wstring base = BaseOf(name);
    if (text::EqualNoCase(base, baseName)) return true;
    Profile* listed = Find(name);
    if (!rule.Same(NameOf(dir, listed ? *listed : Add(name), rule.read), newName)) return true;
    existingBaseName = base;
    found = true;
    return false;
  });
  return found;
}

}  // namespace profile
