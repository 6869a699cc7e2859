// The display names of a profile folder's profiles: how each file format gives one, when two
// count as the same, and what one import knows of a folder's names.
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace profile {

// Reads a profile's display name; false when the file could not be opened or read whole,
// which may be different at another attempt (the name is then what could be read).
using DisplayNameReader = bool (*)(const std::wstring& path, std::wstring& name);
// The same for a file that holds exactly `bytes`.
using DisplayNameParser = bool (*)(const std::string& bytes, std::wstring& name);

// How one layout reads display names and tells whether two are the same.
struct NameRule {
  DisplayNameReader read;
  DisplayNameParser parse;
  bool unnamedAlike;  // two profiles without a name count as the same one
  // Never for names that text::EqualNoCase tells apart: profiles are looked up by their
  // names' case-folded keys.
  bool Same(const std::wstring& a, const std::wstring& b) const;
};

bool ScriptDisplayName(const std::wstring& path, std::wstring& name);  // "l_en_usa" in "HEADER"
bool ScriptDisplayNameOfBytes(const std::string& bytes, std::wstring& name);
bool XmlDisplayName(const std::wstring& path, std::wstring& name);  // text of the third-level element
bool XmlDisplayNameOfBytes(const std::string& bytes, std::wstring& name);

// A profile file: "*.profile", the extension in any case.
bool HasProfileExtension(const std::wstring& fileName);
// A name that may be the short (8.3) name of a profile file: "...~....PRO".
bool MayBeShortProfileName(const std::wstring& fileName);

// The profile files of one folder and their display names as one import knows them. The
// folder is listed once; the import tells of every profile file it writes or deletes there,
// and each display name is read once, and again only after its file was written. A search
// then costs the names not known yet and a look-up of the new profile's name.
class CDisplayNames {
 public:
  // Walks folder's "*.profile" files in listing order and returns the base (name up to
  // its first dot) of the first other profile whose display name matches that of profile
  // baseName. `folder` is the same at every call. With `bytes` (those of profile baseName's
  // file) its name is taken from them instead of the file: written a moment ago, it holds them.
  bool FindSameNamed(const std::wstring& folder, const std::wstring& baseName, std::wstring& existingBaseName,
                     const NameRule& rule, const std::string* bytes);
  // A profile file of that name in the folder was made or changed.
  void Written(const std::wstring& fileName);
  // The file of that name in the folder was deleted.
  void Removed(const std::wstring& fileName);
  // The folder may have changed in ways not told: it is listed and read again.
  void Reset();

 private:
  struct Profile {
    std::wstring fileName;  // as listed, or as made by the import
    bool known = false;     // name read whole since the file was last written
    std::wstring name;
  };
  bool List(const std::wstring& dir);
  Profile& Add(const std::wstring& fileName);
  Profile* Find(const std::wstring& fileName);
  void Learn(Profile& profile, const std::wstring& name);
  void Unlearn(Profile& profile);
  std::wstring NameOf(const std::wstring& dir, Profile& profile, DisplayNameReader readName);
  struct ReadName {
    bool whole = false;
    std::wstring name;
  };
  static std::vector<ReadName> ReadNames(const std::wstring& dir, const std::vector<Profile*>& profiles,
                                         DisplayNameReader readName);
  bool FirstInListing(const std::wstring& dir, const std::wstring& baseName, const std::wstring& newName,
                      const NameRule& rule, std::wstring& existingBaseName);

  bool listed_ = false;
  std::unordered_multimap<std::wstring, Profile> profiles_;  // by case-folded file name
  std::unordered_multimap<std::wstring, Profile*> named_;    // known ones, by case-folded name
  std::unordered_set<Profile*> unknown_;                     // names still to be read
};

}  // namespace profile
