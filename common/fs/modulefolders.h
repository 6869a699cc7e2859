// The program's own location, the temporary folder and unique temporary files in it.
#pragma once
#include <windows.h>

#include <string>

void GetModulePath(HMODULE module, std::wstring& path);  // module nullptr: this program
void GetModuleFolder(HMODULE module, std::wstring& folder);
void GetTempFolder(std::wstring& folder);
// A new, empty, uniquely named file "dp....tmp" in the temporary folder.
bool MakeTempFileName(std::wstring& name);
