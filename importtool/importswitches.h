// The import program's command line: the switches of a run, read from the arguments.
#pragma once
#include <string>
#include <vector>

struct ImportSwitches {
  bool silent = false;   // "/s" as the first argument, or /q: nothing is asked, success is not shown
  bool quiet = false;    // /q: no window at all, not even for a failure
  bool verify = false;   // /verify: check the package against this machine, change nothing
  bool help = false;     // /?
  std::wstring logPath;  // /log:<file>; empty when none was given
  std::vector<std::wstring> ignored;  // arguments the program does not know, in their order
  std::wstring error;                 // why the command line is refused; empty when it is not
};

// Reads the arguments as the platform splits them, the program first. Scripts written for
// the first version of the program rely on two rules: "/s" counts only as the first argument,
// and an argument the program does not know is ignored. The newer switches stand anywhere.
ImportSwitches ParseImportArguments(const std::vector<std::wstring>& arguments);

// What "/?" prints; `programName` is the name the package was started under.
std::wstring ImportUsageText(const std::wstring& programName);

// The file name of the log that a quiet run without /log writes in the machine's temporary
// folder, and that folder's path under the Windows folder (which ends with a backslash).
extern const wchar_t kQuietLogName[];
std::wstring QuietLogPath(const std::wstring& windowsFolder);
