// Entry point of the import program (shipped as cfgunpack.dll).
#include <windows.h>

#include "mainapp.h"

namespace {

// An elevated program that users start from their downloads folder must not load a
// DLL planted beside it: from here on, DLLs come from the system folder only. Looked
// up at run time, since older systems lack the function.
void LoadLibrariesFromSystemFolderOnly() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                          reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                    : nullptr;
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

CMainApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
  LoadLibrariesFromSystemFolderOnly();
  return AfxWinMain(instance, previous, commandLine, showCommand);
}
