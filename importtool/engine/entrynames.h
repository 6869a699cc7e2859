// The places a package's entries take in the button settings folder, judged on their names alone:
// the platform's names ignore letter case, so two entries whose names differ only in case, or a file
// and a folder of one name, would be one place on every PC.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>

class CSettingsPlaces {
 public:
  // Takes the place of an entry (its folder in EntryFolderForm, and its file name) and of the
  // folders on its way. `newFolders` gets the folders taken for the first time, outermost first,
  // each relative and ending with a backslash. False, with nothing taken, when another entry has
  // the file's place already, or one of those folders' places as a file, or the file's as a folder.
  bool Take(const std::wstring& folder, const std::wstring& fileName, std::vector<std::wstring>& newFolders);
  // Whether an entry took `relative` as a folder ("a\b\") or as a file ("a\b").
  bool HasFolder(const std::wstring& relative) const;
  bool HasFile(const std::wstring& relative) const;
  void Clear();

 private:
  std::unordered_set<std::wstring> folders_, files_;  // case-folded
};
