// The two profile layouts as rows of values, and the operations on a profile folder they drive.
#include "profileoperation.h"

#include "foldertext.h"

// The older driver takes profiles without a name for one and the same; the newer never does.
const ProfileLayout kOlderProfileLayout = {
    L"profileorder.xml",
    {profile::ScriptDisplayName, profile::ScriptDisplayNameOfBytes, true},
    {L".xml", L".profile"},
};
const ProfileLayout kNewerProfileLayout = {
    L"ui\\profileorder.xml",
    {profile::XmlDisplayName, profile::XmlDisplayNameOfBytes, false},
    {L".profile", nullptr},
};

static std::wstring FolderOf(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  return dir;
}

std::wstring IProfileOperation::ProfileOrderPath(const std::wstring& folder) const {
  return FolderOf(folder) + layout_.orderFile;
}

bool IProfileOperation::FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                                             std::wstring& existingBaseName, profile::CDisplayNames& names,
                                             const std::string* bytes) const {
  return names.FindSameNamed(folder, baseName, existingBaseName, layout_.names, bytes);
}

std::vector<std::wstring> IProfileOperation::ProfileFiles(const std::wstring& folder,
                                                          const std::wstring& baseName) const {
  const std::wstring dir = FolderOf(folder);
  std::vector<std::wstring> files;
  for (const wchar_t* extension : layout_.files)
    if (extension) files.push_back(dir + baseName + extension);
  return files;
}
