// The program's own location and the temporary folder, as plain texts.
#include "modulefolders.h"

#include "filesystem.h"

void GetModulePath(HMODULE module, std::wstring& path) { path = fs::ModulePath(module); }

void GetModuleFolder(HMODULE module, std::wstring& folder) { folder = fs::ModuleFolder(module).Text(); }

void GetTempFolder(std::wstring& folder) { folder = fs::TempFolder().Text(); }
