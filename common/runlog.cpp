// The run's log, appended line by line; a log that cannot be written is no failure.
#include "runlog.h"

#include <windows.h>

#include "codepage.h"
#include "handle.h"
#include "paths.h"
#include "text.h"

namespace runlog {

namespace {

CScopedHandle g_file;
std::wstring g_path;

}  // namespace

bool Open(const std::wstring& path) {
  Close();
  if (path.empty()) return false;
  const std::wstring full = GetFullPath(path);
  std::wstring folder;
  GetFolderOfPath(full, folder);
  if (!folder.empty()) CreateDirectoryTree(folder, false);
  // Other programs (and a second run) may read and append while this one writes.
  g_file.Reset(CreateFileW(full.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!g_file.IsValid()) return false;
  g_path = full;
  return true;
}

void Close() {
  g_file.Close();
  g_path.clear();
}

bool IsOpen() { return g_file.IsValid(); }

const std::wstring& Path() { return g_path; }

std::wstring FormatLine(int year, int month, int day, int hour, int minute, int second, int millisecond,
                        const std::wstring& text) {
  return text::Format(L"%04d-%02d-%02d %02d:%02d:%02d.%03d\t", year, month, day, hour, minute, second,
                      millisecond) +
         text;
}

void Refused(const std::wstring& text, unsigned long error) {
  if (g_file.IsValid()) Line(text + L": " + text::SystemMessage(error));
}

void Line(const std::wstring& text) {
  if (!g_file.IsValid()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // A line is one line: breaks inside a message become spaces.
  std::wstring line = FormatLine(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                 now.wMilliseconds, text::ReplaceAll(text::ReplaceAll(text, L"\r\n", L" "), L"\n", L" "));
  std::string bytes;
  if (!TextToMultiByte(line.c_str(), bytes, kCodePageUtf8)) return;
  bytes += "\r\n";
  DWORD written = 0;
  WriteFile(g_file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

}  // namespace runlog
