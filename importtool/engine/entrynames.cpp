// The places a package's entries take in the button settings folder.
#include "entrynames.h"

#include "text.h"

bool CSettingsPlaces::Take(const std::wstring& folder, const std::wstring& fileName,
                           std::vector<std::wstring>& newFolders) {
  newFolders.clear();
  const std::wstring file = text::FoldNoCase(folder + fileName);
  if (files_.count(file) || folders_.count(file + L'\\')) return false;
  // Walks each backslash in `folder`: for "a\b\" it visits "a\" and then "a\b\", so folders come
  // outermost first.
  for (size_t end = folder.find(L'\\'); end != std::wstring::npos; end = folder.find(L'\\', end + 1)) {
    const std::wstring way = text::FoldNoCase(folder.substr(0, end + 1));
    // A folder on the way whose name an entry took as a file refuses the entry, and `newFolders`
    // is emptied.
    if (files_.count(way.substr(0, way.size() - 1))) {
      newFolders.clear();
      return false;
    }
    if (!folders_.count(way)) newFolders.push_back(folder.substr(0, end + 1));
  }
  // Places are stored only after every check passes, so a refusal takes nothing; `newFolders`
  // keeps the package's own spelling.
  for (const std::wstring& way : newFolders) folders_.insert(text::FoldNoCase(way));
  files_.insert(file);
  return true;
}

bool CSettingsPlaces::HasFolder(const std::wstring& relative) const {
  return folders_.count(text::FoldNoCase(relative)) != 0;
}

bool CSettingsPlaces::HasFile(const std::wstring& relative) const {
  return files_.count(text::FoldNoCase(relative)) != 0;
}

void CSettingsPlaces::Clear() {
  folders_.clear();
  files_.clear();
}
