// Folder texts as plain values: the trimmed, backslash-ended form every folder travels in,
// path splitting, %NAME% path variables and the folder tokens of profile files.
#include "foldertext.h"

#include <utility>

#include "text.h"

void NormalizeFolder(std::wstring& path) {
  path = text::Trim(path);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
}

void GetParentFolder(const std::wstring& folder, std::wstring& parent) {
  parent = folder;
  NormalizeFolder(parent);
  if (parent.empty()) return;
  parent.pop_back();
  while (!parent.empty() && parent.back() != L'\\' && parent.back() != L':') parent.pop_back();
  // A drive root and a drive-relative path have no parent.
  if (!parent.empty() && parent.back() == L':') {
    parent.clear();
    return;
  }
  NormalizeFolder(parent);
}

namespace {

// The C runtime's split works in buffers of 3 (drive) and 256 (the other parts)
// units; a path whose parts do not fit is not split at all.
constexpr size_t kMaxDrive = 2;
constexpr size_t kMaxPart = 255;

}  // namespace

void SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder, std::wstring& name,
               std::wstring& extension) {
  drive.clear();
  folder.clear();
  name.clear();
  extension.clear();
  std::wstring d, rest = path;
  if (path.size() >= 2 && path[1] == L':') {
    d = path.substr(0, 2);
    rest = path.substr(2);
  }
  size_t sep = rest.find_last_of(L"\\/");
  std::wstring f = sep == std::wstring::npos ? std::wstring() : rest.substr(0, sep + 1);
  std::wstring file = sep == std::wstring::npos ? rest : rest.substr(sep + 1);
  size_t dot = file.rfind(L'.');
  std::wstring n = dot == std::wstring::npos ? file : file.substr(0, dot);
  std::wstring e = dot == std::wstring::npos ? std::wstring() : file.substr(dot);
  if (d.size() > kMaxDrive || f.size() > kMaxPart || n.size() > kMaxPart || e.size() > kMaxPart) return;
  drive = text::Trim(d);
  folder = text::Trim(f);
  name = text::Trim(n);
  extension = text::Trim(e);
}

void GetFolderOfPath(const std::wstring& path, std::wstring& folder) {
  std::wstring drive, dir, name, extension;
  SplitPath(path, drive, dir, name, extension);
  folder = drive + dir;
  NormalizeFolder(folder);
}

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

namespace {

// Both ways lower-case the whole text, then put each folder for its token or each token for its folder.
std::wstring SwapFolderTokens(const std::wstring& text, const std::wstring& windowsFolder,
                              const std::wstring& commonAppDataFolder, bool insertTokens) {
  const std::pair<std::wstring, std::wstring> swaps[] = {{kSystemDirToken, text::ToLowerCrt(windowsFolder)},
                                                         {kSharedAppDirToken, text::ToLowerCrt(commonAppDataFolder)}};
  std::wstring result = text::ToLowerCrt(text);
  for (const auto& [token, folder] : swaps)
    result = insertTokens ? text::ReplaceAll(result, folder, token) : text::ReplaceAll(result, token, folder);
  return result;
}

}  // namespace

std::wstring ExpandFolderTokensInText(const std::wstring& text, const std::wstring& windowsFolder,
                                      const std::wstring& commonAppDataFolder) {
  return SwapFolderTokens(text, windowsFolder, commonAppDataFolder, false);
}

std::wstring InsertFolderTokensInText(const std::wstring& text, const std::wstring& windowsFolder,
                                      const std::wstring& commonAppDataFolder) {
  return SwapFolderTokens(text, windowsFolder, commonAppDataFolder, true);
}
