// Rewrites profile description files between the machine's folders and the portable folder tokens.
#include "foldertokens.h"

#include "files.h"
#include "foldertext.h"
#include "installation.h"
#include "runlog.h"
#include "text.h"

namespace {

// Encoding 0 of the text file layer writes UTF-8 without a byte-order mark, as profile files are kept.
constexpr int kUtf8WithoutMark = 0;

using TextRewrite = std::wstring (*)(const std::wstring& text, const std::wstring& windowsFolder,
                                     const std::wstring& commonAppDataFolder);

// Only the ".xml" descriptions carry machine folders; the profiles themselves and
// any backup copies beside them stay as they are.
bool RewriteXmlFile(const std::wstring& path, TextRewrite rewrite) {
  std::wstring drive, folder, name, extension;
  SplitPath(path, drive, folder, name, extension);
  // A path too long to split may well name a description: it must not pass as another file.
  if (drive.empty() && folder.empty() && name.empty() && extension.empty()) return false;
  if (!text::EqualNoCase(extension, L".xml")) return true;
  std::wstring contents;
  if (!ReadTextFile(path.c_str(), contents)) return false;
  return WriteTextFile(rewrite(contents, GetWindowsFolder(), GetCommonAppDataFolder()), path.c_str(),
                       kUtf8WithoutMark) ||
         runlog::RefusedSaving(path);
}

}  // namespace

bool IsDescription(const std::wstring& fileName) {
  const size_t dot = fileName.rfind(L'.');
  return dot != std::wstring::npos && text::EqualNoCase(fileName.substr(dot), L".xml");
}

bool ExpandFolderTokensInBytes(const std::wstring& fileName, std::string& bytes) {
  if (!IsDescription(fileName)) return true;
  std::wstring contents;
  TextOfFileBytes(bytes, contents);
  return TextFileBytes(ExpandFolderTokensInText(contents, GetWindowsFolder(), GetCommonAppDataFolder()),
                       kUtf8WithoutMark, bytes);
}

// An imported description that still names another machine's folders, or none, would point
// the driver at the wrong place: its caller must learn that the rewrite failed.
bool ExpandFolderTokens(const std::wstring& path) { return RewriteXmlFile(path, ExpandFolderTokensInText); }

// A stored description that kept this machine's folders would point the target's driver astray.
bool InsertFolderTokens(const std::wstring& path) { return RewriteXmlFile(path, InsertFolderTokensInText); }

bool ReadWithFolderTokens(const std::wstring& path, std::string& bytes) {
  std::wstring contents;
  return ReadTextFile(path.c_str(), contents) &&
         TextFileBytes(InsertFolderTokensInText(contents, GetWindowsFolder(), GetCommonAppDataFolder()),
                       kUtf8WithoutMark, bytes);
}
