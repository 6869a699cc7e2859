// The operations on a scanner driver's profile folder. Its two layouts differ only in data: where
// the order file lies, how a profile's display name is read and compared, and which files make up
// one profile. Each layout is a row of those values, and one type does the work for both.
#pragma once
#include <string>
#include <vector>

#include "displaynames.h"

struct ProfileLayout {
  const wchar_t* orderFile;  // below the profile folder
  profile::NameRule names;
  const wchar_t* files[2];  // the extensions of one profile's files, in the order they go; then null
};

// Script-file profiles with an ".xml" companion and the order file in the folder (the older
// layout), and XML profiles with the order file in "ui" (the newer one).
extern const ProfileLayout kOlderProfileLayout;
extern const ProfileLayout kNewerProfileLayout;

// The one type of both layouts. The profile set holds it as an IProfileOperation made as a
// CProfileOperationV1 or a CProfileOperationV2: the names under which the driver's profile
// handling was designed and is documented, kept so that this code can be read against that
// design. They are names and nothing else: each is this type with its layout's row, no call
// is virtual, and the set destroys the type it made.
class IProfileOperation {
 public:
  std::wstring ProfileOrderPath(const std::wstring& folder) const;
  // True, with existingBaseName set, when another profile in folder shows the same
  // display name as profile baseName. `names` holds what the import knows of the folder;
  // `bytes`, when given, are those of profile baseName's file, which then is not read.
  bool FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                            std::wstring& existingBaseName, profile::CDisplayNames& names,
                            const std::string* bytes) const;
  // The files of profile baseName, in the order they are removed. The profile set removes them
  // through the import's journal, so that a failed import puts them back.
  std::vector<std::wstring> ProfileFiles(const std::wstring& folder, const std::wstring& baseName) const;

 protected:
  explicit IProfileOperation(const ProfileLayout& layout) : layout_(layout) {}
  ~IProfileOperation() = default;

 private:
  const ProfileLayout& layout_;
};

class CProfileOperationV1 final : public IProfileOperation {
 public:
  CProfileOperationV1() : IProfileOperation(kOlderProfileLayout) {}
};

class CProfileOperationV2 final : public IProfileOperation {
 public:
  CProfileOperationV2() : IProfileOperation(kNewerProfileLayout) {}
};
