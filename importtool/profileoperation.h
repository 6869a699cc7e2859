// The two layouts of a scanner driver's profile folder: where the order file lies,
// how a profile's display name is read, and which files make up one profile.
#pragma once
#include <string>
#include <vector>

class IProfileOperation {
 public:
  virtual std::wstring ProfileOrderPath(const std::wstring& folder) = 0;
  // True, with existingBaseName set, when another profile in folder shows the same
  // display name as profile baseName.
  virtual bool FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                                    std::wstring& existingBaseName) = 0;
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
                            std::wstring& existingBaseName) override;
  void RemoveProfile(const std::wstring& folder, const std::wstring& baseName) override;
  std::vector<std::wstring> ProfileFiles(const std::wstring& folder, const std::wstring& baseName) override;
};

// Newer layout: XML profiles, order file in the "ui" sub-folder.
class CProfileOperationV2 final : public IProfileOperation {
 public:
  std::wstring ProfileOrderPath(const std::wstring& folder) override;
  bool FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                            std::wstring& existingBaseName) override;
  void RemoveProfile(const std::wstring& folder, const std::wstring& baseName) override;
  std::vector<std::wstring> ProfileFiles(const std::wstring& folder, const std::wstring& baseName) override;
};

// Shared by both layouts.
namespace profile {

using DisplayNameReader = std::wstring (*)(const std::wstring& path);
using SameNameRule = bool (*)(const std::wstring& a, const std::wstring& b);

// Walks folder's "*.profile" files in listing order and returns the base (name up
// to its first dot) of the first other profile whose display name matches.
bool FindSameNamed(const std::wstring& folder, const std::wstring& baseName, std::wstring& existingBaseName,
                   DisplayNameReader readName, SameNameRule sameName);
// Deletes each file; one that does not exist is skipped.
void RemoveFiles(const std::vector<std::wstring>& paths);

std::wstring ScriptDisplayName(const std::wstring& path);  // "l_en_usa" in "HEADER"
std::wstring XmlDisplayName(const std::wstring& path);     // text of the third-level element

}  // namespace profile
