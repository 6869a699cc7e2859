// Console program for the program tests: holds the import lock of a model, as an import that
// is still running would, until the test lets go.
//   holdlock <model key> <marker file>
// Takes the lock, creates the marker file, and lets go once the marker file is gone (or after
// two minutes, so that a test that failed half-way leaves nothing waiting). Exit status: 0 held
// and let go, 1 the lock or the marker could not be had, 2 bad arguments.
#include <windows.h>

#include <cstdio>

#include "importlock.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: holdlock <model key> <marker file>\n");
    return 2;
  }
  CImportLock lock;
  if (!lock.Acquire(argv[1], 0)) return 1;
  HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(marker);
  for (int waited = 0; waited < 120000 && GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES;
       waited += 50)
    Sleep(50);
  return 0;
}
