// Which programs hold a file open, as the platform's Restart Manager tells: what a log line
// names beside a refusal for a file in use.
#pragma once
#include <string>
#include <vector>

struct FileHolder {
  unsigned long processId = 0;
  std::wstring name;  // the program's (or service's) name as the platform gives it; may be empty
};

// The processes that hold `path` open; empty when none do, or when the platform cannot tell
// (no Restart Manager, or one that does not know).
std::vector<FileHolder> WhoHolds(const std::wstring& path);

// "held by Scanner Buttons (process 1234), explorer.exe (process 88)"; empty for no holders.
std::wstring HoldersText(const std::vector<FileHolder>& holders);

// Whether the platform's error says another program has the file open.
bool IsInUseError(unsigned long error);
