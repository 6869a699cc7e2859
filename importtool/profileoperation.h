// The two layouts of a scanner driver's profile folder: where the order file lies,
// how a profile's display name is read, and which files make up one profile.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace profile {
class CDisplayNames;
}

class IProfileOperation {
 public:
  virtual std::wstring ProfileOrderPath(const std::wstring& folder) = 0;
  // True, with existingBaseName set, when another profile in folder shows the same
  // display name as profile baseName. `names` holds what earlier searches read there.
  virtual bool FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                                    std::wstring& existingBaseName, profile::CDisplayNames& names) = 0;
  // Deletes the files of profile baseName; a file that is already gone is skipped,
  // any other failure raises CFileException*.
  virtual void RemoveProfile(const std::wstring& folder, const std::wstring& baseName) = 0;
  // The files RemoveProfile deletes, in the order it deletes them.
  virtual std::vector<std::wstring> ProfileFiles(const std::wstring& folder,
                                                 const std::wstring& baseName) = 0;

 protected:
  // Owners delete the concrete classes, never through this interface.
  ~IProfileOperation() = default;
};

// Older layout: script-file profiles with an ".xml" companion, order file in the folder.
class CProfileOperationV1 final : public IProfileOperation {
 public:
  std::wstring ProfileOrderPath(const std::wstring& folder) override;
  bool FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                            std::wstring& existingBaseName, profile::CDisplayNames& names) override;
  void RemoveProfile(const std::wstring& folder, const std::wstring& baseName) override;
  std::vector<std::wstring> ProfileFiles(const std::wstring& folder, const std::wstring& baseName) override;
};

// Newer layout: XML profiles, order file in the "ui" sub-folder.
class CProfileOperationV2 final : public IProfileOperation {
 public:
  std::wstring ProfileOrderPath(const std::wstring& folder) override;
  bool FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                            std::wstring& existingBaseName, profile::CDisplayNames& names) override;
  void RemoveProfile(const std::wstring& folder, const std::wstring& baseName) override;
  std::vector<std::wstring> ProfileFiles(const std::wstring& folder, const std::wstring& baseName) override;
};

// Shared by both layouts.
namespace profile {

// Reads a profile's display name; false when the file could not be opened or read whole,
// which may be different at another attempt (the name is then what could be read).
using DisplayNameReader = bool (*)(const std::wstring& path, std::wstring& name);
using SameNameRule = bool (*)(const std::wstring& a, const std::wstring& b);

// The display names read in one profile folder during one import, so that each profile
// is read once rather than once for every profile installed after it. A name is used
// again only for the same file as listed: same name, times and size.
class CDisplayNames {
 public:
  // The display name of a file just listed in folder (with its separator).
  std::wstring NameOf(const std::wstring& folder, const WIN32_FIND_DATAW& listed, DisplayNameReader readName);
  // The file was written: its name is read again when it is next needed.
  void Forget(const std::wstring& fileName);

 private:
  struct Known {
    WIN32_FIND_DATAW listed;
    std::wstring name;
  };
  std::unordered_map<std::wstring, Known> known_;  // by case-folded file name
};

// Walks folder's "*.profile" files in listing order and returns the base (name up
// to its first dot) of the first other profile whose display name matches.
bool FindSameNamed(const std::wstring& folder, const std::wstring& baseName, std::wstring& existingBaseName,
                   DisplayNameReader readName, SameNameRule sameName, CDisplayNames& names);
// Deletes each file; one that does not exist is skipped.
void RemoveFiles(const std::vector<std::wstring>& paths);

bool ScriptDisplayName(const std::wstring& path, std::wstring& name);  // "l_en_usa" in "HEADER"
bool XmlDisplayName(const std::wstring& path, std::wstring& name);     // text of the third-level element

}  // namespace profile
