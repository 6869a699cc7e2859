// Runs the import program's procedure on a package silently and ends the process without any
// clean-up right after the import's k-th change, as a power loss or a killed task would.
//   killimport <package> <k>   exit 99 when ended, otherwise the import's own status
#include <windows.h>

#include <cwchar>

#include "changejournal.h"
#include "importrun.h"

namespace {

unsigned g_killAt = 0;

void EndAtTheKthChange(unsigned changesMade) {
  if (changesMade == g_killAt) TerminateProcess(GetCurrentProcess(), 99);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  g_killAt = unsigned(std::wcstoul(argv[2], nullptr, 10));
  CChangeJournal::SetChangeHook(EndAtTheKthChange);
  return RunImport(argv[1], true).status;
}
