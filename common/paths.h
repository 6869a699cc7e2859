// Folder texts and trees, the program's own location, the temporary folder,
// code-page conversion, path variables and the folder tokens of profile files.
#pragma once
#include <windows.h>

#include <string>

#include "codepage.h"
#include "foldertext.h"

bool DirectoryExists(const std::wstring& path);
bool FileExists(const std::wstring& path);  // a file, not a folder
bool CreateDirectoryTree(const std::wstring& path, bool verify);
void DeleteTree(const wchar_t* path);
// The absolute form of path (separators as backslashes, "." and ".." resolved); the text
// itself when the platform cannot give one.
std::wstring GetFullPath(const std::wstring& path);
void GetModulePath(HMODULE module, std::wstring& path);  // module nullptr: this program
void GetModuleFolder(HMODULE module, std::wstring& folder);
void GetTempFolder(std::wstring& folder);

// Copies a folder tree (refuses a destination inside the source).
bool CopyFolderTree(const std::wstring& source, const std::wstring& destination);
// A new, empty, uniquely named file "dp....tmp" in the temporary folder.
bool MakeTempFileName(std::wstring& name);

// Rewrite the file at path when its extension is ".xml" (the machine's folders).
// Both are false only when an ".xml" file could not be read or written back.
bool ExpandFolderTokens(const std::wstring& path);
bool InsertFolderTokens(const std::wstring& path);
