// The classic folder-tree functions callers rely on for their exact results, as thin
// wrappers over the file-system layer (filesystem.h).
#pragma once
#include <string>

bool DirectoryExists(const std::wstring& path);
bool FileExists(const std::wstring& path);  // a file, not a folder
bool CreateDirectoryTree(const std::wstring& path, bool verify);
void DeleteTree(const wchar_t* path);
// The absolute form of path (separators as backslashes, "." and ".." resolved); the text
// itself when the platform cannot give one.
std::wstring GetFullPath(const std::wstring& path);
// Copies a folder tree (refuses a destination inside the source).
bool CopyFolderTree(const std::wstring& source, const std::wstring& destination);
