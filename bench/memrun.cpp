// Runs one command line and reports how it ended, how long it took and the most memory
// it held at once:
//   memrun [--log <file>] [--interval <ms>] <program> [arguments...]
// Prints one line "memrun exit=<status> wall_ms=<ms> peak_ws=<bytes> samples=<n>" where
// peak_ws is the larger of the system's peak working set and the largest working set seen
// while sampling. The program's own output goes to the log file (or nowhere).
// Exit status: 0 measured (whatever the program's status), 1 could not run it, 2 bad arguments.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "handle.h"

namespace {

// The quoting rules that CommandLineToArgvW undoes, so each argument arrives as given.
std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

int Usage(const char* problem) {
  fprintf(stderr, "memrun: %s\nusage: memrun [--log <file>] [--interval <ms>] <program> [arguments...]\n",
          problem);
  return 2;
}

// Both counters: Wine answers for another process from the host's figures while it runs,
// and may not have them any more once it has ended.
void Sample(HANDLE process, SIZE_T& peak) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!K32GetProcessMemoryInfo(process, &counters, sizeof(counters))) return;
  if (counters.PeakWorkingSetSize > peak) peak = counters.PeakWorkingSetSize;
  if (counters.WorkingSetSize > peak) peak = counters.WorkingSetSize;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring logPath;
  DWORD interval = 5;
  int first = 1;
  for (; first < argc; ++first) {
    const std::wstring option = argv[first];
    if (option == L"--log" && first + 1 < argc) {
      logPath = argv[++first];
    } else if (option == L"--interval" && first + 1 < argc) {
      interval = DWORD(_wtoi(argv[++first]));
      if (interval == 0) return Usage("the interval must be at least 1 ms");
    } else {
      break;
    }
  }
  if (first >= argc) return Usage("no program given");
  std::wstring commandLine;
  for (int i = first; i < argc; ++i) commandLine += (i > first ? L" " : L"") + Quote(argv[i]);

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  CScopedHandle output(CreateFileW(logPath.empty() ? L"NUL" : logPath.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output.IsValid()) {
    fprintf(stderr, "memrun: cannot open the log file (error %lu)\n", GetLastError());
    return 1;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output.Get();
  startup.hStdError = output.Get();
  PROCESS_INFORMATION started = {};
  std::wstring mutableLine = commandLine;

  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  if (!CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    fprintf(stderr, "memrun: cannot start %ls (error %lu)\n", commandLine.c_str(), GetLastError());
    return 1;
  }
  CScopedHandle process(started.hProcess), thread(started.hThread);
  SIZE_T peak = 0;
  unsigned samples = 0;
  while (WaitForSingleObject(process.Get(), interval) == WAIT_TIMEOUT) {
    Sample(process.Get(), peak);
    ++samples;
  }
  QueryPerformanceCounter(&end);
  Sample(process.Get(), peak);
  DWORD status = 0;
  GetExitCodeProcess(process.Get(), &status);
  const double ms = double(end.QuadPart - begin.QuadPart) * 1000.0 / double(frequency.QuadPart);
  printf("memrun exit=%lu wall_ms=%.1f peak_ws=%lu samples=%u\n", status, ms, (unsigned long)peak, samples);
  return 0;
}
