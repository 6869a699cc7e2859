// The program's own location and the temporary folder, as plain texts.
#pragma once
#include <windows.h>

#include <string>

void GetModulePath(HMODULE module, std::wstring& path);  // module nullptr: this program
void GetModuleFolder(HMODULE module, std::wstring& folder);
void GetTempFolder(std::wstring& folder);
