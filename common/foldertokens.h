// Profile description files rewritten between the machine's folders and the portable
// folder tokens (the text forms of the substitutions are in foldertext.h).
#pragma once
#include <string>

// Rewrite the file at path when its extension is ".xml" (the machine's folders).
// Both are false only when an ".xml" file could not be read or written back.
bool ExpandFolderTokens(const std::wstring& path);
bool InsertFolderTokens(const std::wstring& path);
// The bytes InsertFolderTokens would leave in the ".xml" file at path, while the file itself
// stays as it is (it is only read); false when it cannot be read.
bool ReadWithFolderTokens(const std::wstring& path, std::string& bytes);
