// The display name of a profile of the older layout, a settings file: "l_en_usa" in "HEADER".
#include "displaynames.h"
#include "scriptfile.h"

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
