// Profile description files rewritten between the machine's folders and the portable
// folder tokens (the text forms of the substitutions are in foldertext.h).
#pragma once
#include <string>

// Rewrite the file at path when its extension is ".xml" (the machine's folders).
// Both are false only when an ".xml" file could not be read or written back.
bool ExpandFolderTokens(const std::wstring& path);
bool InsertFolderTokens(const std::wstring& path);

// Whether a file of this name is a profile description (".xml"), whose folders are rewritten.
bool IsDescription(const std::wstring& fileName);
// The bytes ExpandFolderTokens leaves in a file named `fileName` that held `bytes`: for a
// description they are replaced, any other file's stay as they are. False where the rewritten
// text cannot be encoded.
bool ExpandFolderTokensInBytes(const std::wstring& fileName, std::string& bytes);
// The bytes InsertFolderTokens would leave in the ".xml" file at path, while the file itself
// stays as it is (it is only read); false when it cannot be read.
bool ReadWithFolderTokens(const std::wstring& path, std::string& bytes);
