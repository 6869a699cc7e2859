// Folder texts as plain values: the form every folder travels in, path splitting,
// %NAME% path variables and the folder tokens of profile files as text substitutions.
#pragma once
#include <map>
#include <string>

// Folder texts are empty or end with a backslash, with no white space at the ends.
void NormalizeFolder(std::wstring& path);
void GetParentFolder(const std::wstring& folder, std::wstring& parent);
void SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder, std::wstring& name,
               std::wstring& extension);
void GetFolderOfPath(const std::wstring& path, std::wstring& folder);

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
