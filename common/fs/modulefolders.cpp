// The program's own location, the temporary folder and unique temporary files in it.
#include "modulefolders.h"

#include "filesystem.h"

void GetModulePath(HMODULE module, std::wstring& path) { path = fs::ModulePath(module); }

void GetModuleFolder(HMODULE module, std::wstring& folder) { folder = fs::ModuleFolder(module).Text(); }

void GetTempFolder(std::wstring& folder) { folder = fs::TempFolder().Text(); }

bool MakeTempFileName(std::wstring& name) {
  name = fs::NewTemporaryFile(fs::TempFolder(), L"dp");
  return !name.empty();
}
