// A DLL of the tests' own that the program tests copy beside a package under the names of
// system DLLs: whenever anything loads it, it adds its path as a line to a marker file.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t line[MAX_PATH + 2];
  DWORD length = GetModuleFileNameW(instance, line, MAX_PATH);
  line[length++] = L'\r';
  line[length++] = L'\n';
  HANDLE marker = CreateFileW(L"C:\\users\\Public\\dll-loaded.txt", FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(marker, line, length * sizeof(wchar_t), &written, nullptr);
    CloseHandle(marker);
  }
  return TRUE;
}
