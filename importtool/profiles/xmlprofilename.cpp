// The display name of a profile of the newer layout, an XML document: the text of its third-level element.
#include <cctype>

#include "codepage.h"
#include "displaynames.h"
#include "filesystem.h"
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
bool XmlDisplayName(const std::wstring& path, std::wstring& name) {
  // Read here, not by TinyXML: it opens files with the narrow C runtime, which takes the
  // ANSI code page, not UTF-8, and a profile path with other characters would never open.
  std::string bytes;
  if (!fs::ReadWholeFile(path, bytes)) {
    name.clear();
    return false;  // may be readable later
  }
  return XmlDisplayNameOfBytes(bytes, name);
}

bool XmlDisplayNameOfBytes(const std::string& bytes, std::wstring& name) {
  name.clear();
  // What TinyXML parses of a file it loads: the bytes up to the first zero byte, with every
  // CR LF and every other CR made one LF.
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    if (bytes[i] != '\r') {
      text += bytes[i];
      continue;
    }
    text += '\n';
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  // A file that does not parse has no name for as long as it stays as it is.
  if (document.Error()) return true;
  const TiXmlElement* element = document.FirstChildElement();
  if (element) element = element->FirstChildElement();
  if (element) element = element->FirstChildElement();
  const char* value = element ? element->GetText() : nullptr;
  if (value) MultiByteToText(value, name, DeclaresLegacyEncoding(document) ? CP_ACP : CP_UTF8);
  return true;
}

}  // namespace profile
