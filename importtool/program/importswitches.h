// The import program's command line: the switches of a run, read from the arguments.
#pragma once
#include <string>
#include <vector>

// How long an import waits for another one by default, and at most (/wait:<seconds>).
constexpr unsigned kDefaultWaitSeconds = 300;
constexpr unsigned kMaxWaitSeconds = 86400;

struct ImportSwitches {
  bool silent =
      false;           // "/s" or "-s" as the first argument, or quiet: nothing is asked, success is not shown
  bool quiet = false;  // /q, /quiet, /qn, -q: no window at all, not even for a failure
  bool verify = false;       // /verify: check the package against this machine, change nothing
  bool help = false;         // /?
  bool msiCodes = false;     // /msicodes: the exit status as the codes deployment consoles know
  bool ifInstalled = false;  // /ifinstalled: only where settings of the package's model are installed
  unsigned waitSeconds = kDefaultWaitSeconds;  // /wait:<seconds>, for another import to end
  std::wstring logPath;                        // /log:<file>; empty when none was given
  std::vector<std::wstring> ignored;           // arguments the program does not know, in their order
  std::wstring error;                          // why the command line is refused; empty when it is not
};

// Reads the arguments as the platform splits them, the program first. Scripts written for
// the first version of the program rely on two rules: "/s" counts only as the first argument,
// and an argument the program does not know is ignored. The newer switches stand anywhere.
ImportSwitches ParseImportArguments(const std::vector<std::wstring>& arguments);

// The log's line for an argument that was ignored; for a silent switch out of its place, also
// why it did not make the run silent.
std::wstring IgnoredArgumentLine(const std::wstring& argument);

// What "/?" prints; `programName` is the name the package was started under.
std::wstring ImportUsageText(const std::wstring& programName);

// The file name of the log that a quiet run without /log writes in the machine's temporary
// folder, and that folder's path under the Windows folder (which ends with a backslash).
extern const wchar_t kQuietLogName[];
std::wstring QuietLogPath(const std::wstring& windowsFolder);
