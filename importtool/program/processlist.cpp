// Whether a program is running, by the file name of its executable.
#include "processlist.h"

#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include "handle.h"
#include "text.h"

bool IsProcessRunning(const std::wstring& fileName) {
  CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry))
    if (text::EqualNoCase(entry.szExeFile, fileName)) return true;
  return false;
}

bool IsConfigurationProgramRunning() { return IsProcessRunning(L"RUZOZI.exe"); }
