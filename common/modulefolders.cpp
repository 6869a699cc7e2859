// The program's own location, the temporary folder and unique temporary files in it.
#include <windows.h>

#include <vector>

#include "paths.h"

void GetModulePath(HMODULE module, std::wstring& path) {
  path.clear();
  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  // A path cut to the buffer would name another file: treat it as unobtainable.
  if (length == 0 || length >= MAX_PATH) return;
  path.assign(buffer, length);
}

void GetModuleFolder(HMODULE module, std::wstring& folder) {
  folder.clear();
  std::wstring path;
  GetModulePath(module, path);
  if (!path.empty()) GetFolderOfPath(path, folder);
}

void GetTempFolder(std::wstring& folder) {
  folder.clear();
  DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return;
  std::vector<wchar_t> buffer(needed);
  DWORD length = GetTempPathW(needed, buffer.data());
  if (length == 0 || length >= needed) return;
  folder.assign(buffer.data(), length);
  NormalizeFolder(folder);
}

bool MakeTempFileName(std::wstring& name) {
  name.clear();
  std::wstring folder;
  GetTempFolder(folder);
  if (folder.empty()) return false;
  wchar_t buffer[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"dp", 0, buffer)) return false;
  name = buffer;
  return true;
}
