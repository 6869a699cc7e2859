// Rewrites profile description files between the machine's folders and the portable folder tokens.
#include "files.h"
#include "installation.h"
#include "paths.h"
#include "text.h"

namespace {

// Encoding 0 of the text file layer writes UTF-8 without a byte-order mark, as profile files are kept.
constexpr int kUtf8WithoutMark = 0;

using TextRewrite = std::wstring (*)(const std::wstring& text, const std::wstring& windowsFolder,
                                     const std::wstring& commonAppDataFolder);

// Only the ".xml" descriptions carry machine folders; the profiles themselves and
// any backup copies beside them stay as they are.
void RewriteXmlFile(const std::wstring& path, TextRewrite rewrite) {
  std::wstring drive, folder, name, extension;
  SplitPath(path, drive, folder, name, extension);
  if (!text::EqualNoCase(extension, L".xml")) return;
  std::wstring contents;
  if (!ReadTextFile(path.c_str(), contents)) return;
  WriteTextFile(rewrite(contents, GetWindowsFolder(), GetCommonAppDataFolder()), path.c_str(),
                kUtf8WithoutMark);
}

}  // namespace

void ExpandFolderTokens(const std::wstring& path) { RewriteXmlFile(path, ExpandFolderTokensInText); }

void InsertFolderTokens(const std::wstring& path) { RewriteXmlFile(path, InsertFolderTokensInText); }
