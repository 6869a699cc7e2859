// Folder texts and trees, the program's own location, the temporary folder,
// code-page conversion, path variables and the folder tokens of profile files.
#pragma once
#include <windows.h>

#include <map>
#include <string>

// Folder texts are empty or end with a backslash, with no white space at the ends.
void NormalizeFolder(std::wstring& path);
void GetParentFolder(const std::wstring& folder, std::wstring& parent);
bool DirectoryExists(const std::wstring& path);
bool FileExists(const std::wstring& path);  // a file, not a folder
bool CreateDirectoryTree(const std::wstring& path, bool verify);
void DeleteTree(const wchar_t* path);
void SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder, std::wstring& name,
               std::wstring& extension);
void GetFolderOfPath(const std::wstring& path, std::wstring& folder);
// The absolute form of path (separators as backslashes, "." and ".." resolved); the text
// itself when the platform cannot give one.
std::wstring GetFullPath(const std::wstring& path);
void GetModulePath(HMODULE module, std::wstring& path);  // module nullptr: this program
void GetModuleFolder(HMODULE module, std::wstring& folder);
void GetTempFolder(std::wstring& folder);
bool MultiByteToText(const char* bytes, std::wstring& text, UINT codePage);
bool TextToMultiByte(const wchar_t* text, std::string& bytes, UINT codePage);

// Copies a folder tree (refuses a destination inside the source).
bool CopyFolderTree(const std::wstring& source, const std::wstring& destination);
// A new, empty, uniquely named file "dp....tmp" in the temporary folder.
bool MakeTempFileName(std::wstring& name);

// %NAME% variables in folder texts.
class CPathVariables {
 public:
  void SetVariable(const std::wstring& name, const std::wstring& value);
  std::wstring Expand(const std::wstring& text) const;

 private:
  std::map<std::wstring, std::wstring> variables_;  // upper-case name -> folder value
};

// Text forms of the two folder-token substitutions, on a file's whole text.
std::wstring ExpandFolderTokensInText(const std::wstring& text, const std::wstring& windowsFolder,
                                      const std::wstring& commonAppDataFolder);
std::wstring InsertFolderTokensInText(const std::wstring& text, const std::wstring& windowsFolder,
                                      const std::wstring& commonAppDataFolder);
// Rewrite the file at path when its extension is ".xml" (the machine's folders).
void ExpandFolderTokens(const std::wstring& path);
void InsertFolderTokens(const std::wstring& path);
