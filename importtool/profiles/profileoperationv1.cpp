// Older profile layout: script-file profiles named by "l_en_usa", each with an ".xml" companion.
#include "foldertext.h"
#include "profileoperation.h"
#include "scriptfile.h"
#include "text.h"

namespace profile {

// What could be loaded counts, even from a file that could not be read to its end.
static bool HeaderName(const CDPXScriptFile& file, bool loaded, std::wstring& name) {
  name.clear();
  file.GetValue(L"l_en_usa", name, false, L"HEADER");
  return loaded;
}

bool ScriptDisplayName(const std::wstring& path, std::wstring& name) {
  CDPXScriptFile file;
  return HeaderName(file, file.LoadFile(path.c_str()), name);
}

bool ScriptDisplayNameOfBytes(const std::string& bytes, std::wstring& name) {
  CDPXScriptFile file;
  return HeaderName(file, file.LoadBytes(bytes), name);
}

}  // namespace profile

// Profiles without a name count as named alike: the older driver treats them so.
static bool SameScriptName(const std::wstring& a, const std::wstring& b) { return text::EqualNoCase(a, b); }

std::wstring CProfileOperationV1::ProfileOrderPath(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  return dir + L"profileorder.xml";
}

bool CProfileOperationV1::FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                                               std::wstring& existingBaseName, profile::CDisplayNames& names,
                                               const std::string* bytes) {
  return names.FindSameNamed(folder, baseName, existingBaseName, profile::ScriptDisplayName,
                             profile::ScriptDisplayNameOfBytes, SameScriptName, bytes);
}

std::vector<std::wstring> CProfileOperationV1::ProfileFiles(const std::wstring& folder,
                                                            const std::wstring& baseName) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  return {dir + baseName + L".xml", dir + baseName + L".profile"};
}

void CProfileOperationV1::RemoveProfile(const std::wstring& folder, const std::wstring& baseName) {
  profile::RemoveFiles(ProfileFiles(folder, baseName));
}
