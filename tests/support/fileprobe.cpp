// Console program for program tests, the other program on the machine:
//   fileprobe hold <read|write> <none|read|all> <marker> <path>...
//     opens every path with that access and sharing, then creates the file <marker> and keeps
//     the files open until it is killed; exit status 1 when a path cannot be opened.
//   fileprobe short <path>    prints the short (8.3) form of an existing path
//   fileprobe temp            prints the user's temporary folder
// Exit status 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testfiles.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: fileprobe hold <read|write> <none|read|all> <marker> <path>... | short <path> | temp\n");
  return 2;
}

void Print(const std::wstring& text) { printf("%s\n", testsupport::Utf8(text).c_str()); }

int Hold(const std::wstring& access, const std::wstring& sharing, const std::wstring& marker,
         const std::vector<std::wstring>& paths) {
  DWORD desired = access == L"read" ? GENERIC_READ : access == L"write" ? GENERIC_WRITE : 0;
  DWORD share = sharing == L"none"   ? 0
                : sharing == L"read" ? FILE_SHARE_READ
                : sharing == L"all"  ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                     : ~DWORD(0);
  if (desired == 0 || share == ~DWORD(0) || paths.empty()) return Usage();
  // The handles stay open until the process ends.
  for (const auto& path : paths) {
    HANDLE h = CreateFileW(path.c_str(), desired, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      fprintf(stderr, "fileprobe: cannot open %s (error %lu)\n", testsupport::Utf8(path).c_str(),
              GetLastError());
      return 1;
    }
  }
  HANDLE done = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (done == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(done);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  if (command == L"hold" && argc >= 6) return Hold(argv[2], argv[3], argv[4], {argv + 5, argv + argc});
  if (command == L"short" && argc == 3) {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW(argv[2], buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    Print(std::wstring(buffer, n));
    return 0;
  }
  if (command == L"temp" && argc == 2) {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    if (n == 0 || n >= MAX_PATH) return 1;
    Print(std::wstring(buffer, n));
    return 0;
  }
  return Usage();
}
