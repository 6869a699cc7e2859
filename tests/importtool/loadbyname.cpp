// Console program for the program tests: loads DLLs by their bare names, as any program may,
// either as it is or after the restriction both programs make first thing at start.
//   loadbyname [--system-folder-only] <dll name>...
// Prints the path of each module loaded. Exit status: 0 all loaded, 1 some not, 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> names;
  bool systemFolderOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wstring(argv[i]) == L"--system-folder-only")
      systemFolderOnly = true;
    else
      names.push_back(argv[i]);
  }
  if (names.empty()) {
    fprintf(stderr, "usage: loadbyname [--system-folder-only] <dll name>...\n");
    return 2;
  }
  if (systemFolderOnly) AfxLoadLibrariesFromSystemFolderOnly();
  int status = 0;
  for (const std::wstring& name : names) {
    HMODULE module = LoadLibraryW(name.c_str());
    wchar_t path[MAX_PATH] = L"";
    if (module) GetModuleFileNameW(module, path, MAX_PATH);
    printf("%ls\n", module ? path : L"(not loaded)");
    if (!module) status = 1;
  }
  return status;
}
