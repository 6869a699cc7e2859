// %NAME% variables in folder texts, and the folder tokens of profile files as text substitutions.
#include "foldertext.h"
#include "text.h"

void CPathVariables::SetVariable(const std::wstring& name, const std::wstring& value) {
  std::wstring folder = value;
  NormalizeFolder(folder);
  variables_[text::ToUpperCrt(name)] = folder;
}

std::wstring CPathVariables::Expand(const std::wstring& text) const {
  // Only upper-case tokens match, and values go in as stored: a token brought in by a
  // value is expanded only by a variable that sorts later, never recursively.
  std::wstring result = text::ToUpperCrt(text);
  for (const auto& variable : variables_)
    result = text::ReplaceAll(result, L"%" + variable.first + L"%", variable.second);
  NormalizeFolder(result);
  return result;
}

namespace {

const wchar_t kSystemDirToken[] = L"<%systemdir%>";
const wchar_t kSharedAppDirToken[] = L"<%sharedappdir%>";

}  // namespace

std::wstring ExpandFolderTokensInText(const std::wstring& text, const std::wstring& windowsFolder,
                                      const std::wstring& commonAppDataFolder) {
  std::wstring shared = text::ToLowerCrt(commonAppDataFolder);
  std::wstring result = text::ToLowerCrt(text);
  std::wstring windows = text::ToLowerCrt(windowsFolder);
  result = text::ReplaceAll(result, kSystemDirToken, windows);
  return text::ReplaceAll(result, kSharedAppDirToken, shared);
}

std::wstring InsertFolderTokensInText(const std::wstring& text, const std::wstring& windowsFolder,
                                      const std::wstring& commonAppDataFolder) {
  std::wstring shared = text::ToLowerCrt(commonAppDataFolder);
  std::wstring result = text::ToLowerCrt(text);
  std::wstring windows = text::ToLowerCrt(windowsFolder);
  result = text::ReplaceAll(result, windows, kSystemDirToken);
  return text::ReplaceAll(result, shared, kSharedAppDirToken);
}
