// Newer profile layout: XML profiles whose third-level element holds the display name.
#include <cctype>
#include <cstdio>

#include "paths.h"
#include "profileoperation.h"
#include "text.h"
#include "tinyxml.h"

namespace profile {

// TinyXML passes text through as UTF-8 unless the declaration names another encoding,
// in which case the bytes are those of the file (taken as the ANSI code page).
static bool DeclaresLegacyEncoding(const TiXmlDocument& document) {
  const TiXmlNode* first = document.FirstChild();
  const TiXmlDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
  if (!declaration) return false;
  std::string encoding = declaration->Encoding();
  for (auto& c : encoding) c = char(tolower(static_cast<unsigned char>(c)));
  return !encoding.empty() && encoding != "utf-8" && encoding != "utf8";
}

// A profile that cannot be opened or parsed, or that lacks one of the three levels,
// has no name; it then matches nothing and the import goes on.
std::wstring XmlDisplayName(const std::wstring& path) {
  // TinyXML opens files with the narrow C runtime, which takes the ANSI code page,
  // not UTF-8: a profile path with other characters would never open. Open it here.
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return std::wstring();
  TiXmlDocument document;
  bool loaded = document.LoadFile(file, TIXML_ENCODING_UNKNOWN);
  fclose(file);
  if (!loaded) return std::wstring();
  const TiXmlElement* element = document.FirstChildElement();
  if (element) element = element->FirstChildElement();
  if (element) element = element->FirstChildElement();
  const char* value = element ? element->GetText() : nullptr;
  if (!value) return std::wstring();
  std::wstring name;
  MultiByteToText(value, name, DeclaresLegacyEncoding(document) ? CP_ACP : CP_UTF8);
  return name;
}

}  // namespace profile

// An unnamed profile is never taken for another one in this layout.
static bool SameXmlName(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && !b.empty() && text::EqualNoCase(a, b);
}

std::wstring CProfileOperationV2::ProfileOrderPath(const std::wstring& folder) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  return dir + L"ui\\profileorder.xml";
}

bool CProfileOperationV2::FindSameNamedProfile(const std::wstring& folder, const std::wstring& baseName,
                                               std::wstring& existingBaseName) {
  return profile::FindSameNamed(folder, baseName, existingBaseName, profile::XmlDisplayName, SameXmlName);
}

std::vector<std::wstring> CProfileOperationV2::ProfileFiles(const std::wstring& folder,
                                                            const std::wstring& baseName) {
  std::wstring dir = folder;
  NormalizeFolder(dir);
  return {dir + baseName + L".profile"};
}

void CProfileOperationV2::RemoveProfile(const std::wstring& folder, const std::wstring& baseName) {
  profile::RemoveFiles(ProfileFiles(folder, baseName));
}
