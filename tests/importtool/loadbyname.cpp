// Console program for the program tests: loads a DLL by its bare name, as any program may,
// either as it is or after the restriction both programs make first thing at start.
//   loadbyname [--system-folder-only] <dll name>
// Prints the path of the module loaded. Exit status: 0 loaded, 1 not loaded, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app.h"

int wmain(int argc, wchar_t** argv) {
  std::wstring name;
  bool systemFolderOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wstring(argv[i]) == L"--system-folder-only")
      systemFolderOnly = true;
    else
      name = argv[i];
  }
  if (name.empty()) {
    fprintf(stderr, "usage: loadbyname [--system-folder-only] <dll name>\n");
    return 2;
  }
  if (systemFolderOnly) AfxLoadLibrariesFromSystemFolderOnly();
  HMODULE module = LoadLibraryW(name.c_str());
  if (!module) return 1;
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(module, path, MAX_PATH);
  printf("%ls\n", path);
  return 0;
}
