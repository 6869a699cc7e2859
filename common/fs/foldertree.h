// The classic file and folder functions its callers rely on for their exact results (a file there, a
// folder tree made, a full path), as thin wrappers over the file-system layer (filesystem.h).
#pragma once
#include <string>

bool FileExists(const std::wstring& path);  // a file, not a folder
bool CreateDirectoryTree(const std::wstring& path, bool verify);
// The absolute form of path (separators as backslashes, "." and ".." resolved); the text
// itself when the platform cannot give one.
std::wstring GetFullPath(const std::wstring& path);
