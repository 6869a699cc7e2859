// The run's log, appended line by line; a log that cannot be written is no failure.
#include "runlog.h"

#include <windows.h>

#include "codepage.h"
#include "fileholders.h"
#include "fileio.h"
#include "filesystem.h"
#include "foldertext.h"
#include "foldertree.h"
#include "text.h"

namespace runlog {

namespace {

fs::OutFile g_file;
std::wstring g_path;

// Never through a link at the path: the link itself is opened, and found out by its attributes.
// Another run may append to the same log meanwhile; a file this run makes is opened for deleting
// too, which the other run's sharing must allow.
bool OpenForAppending(fs::OutFile& file, const std::wstring& path, DWORD disposition, DWORD access = 0) {
  return file.OpenAs(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

OpenedFile Inspect(fs::OutFile& handle, const std::wstring& path) {
  OpenedFile file;
  file.opened = handle.IsOpen();
  if (!file.opened) {
    file.error = GetLastError();
    return file;
  }
  file.atPath = fs::HandleIsEntry(handle.Handle(), path);
  BY_HANDLE_FILE_INFORMATION information;
  if (handle.Information(information)) {
    file.attributes = information.dwFileAttributes;
    file.links = information.nNumberOfLinks;
  } else {
    file.error = GetLastError();
    file.links = 0;
  }
  return file;
}

// A file this run made through a link on the way to its folder is its own, and goes again.
void RemoveOwn(fs::OutFile& file) {
  if (file.IsOpen()) file.DeleteOnClose();
  file.Close();
}

bool UseAsLog(fs::OutFile& file, const std::wstring& path) {
  g_file = std::move(file);
  g_path = path;
  return true;
}

}  // namespace

bool Open(const std::wstring& path) {
  Close();
  if (path.empty()) return false;
  const std::wstring full = GetFullPath(path);
  std::wstring folder;
  GetFolderOfPath(full, folder);
  if (!folder.empty()) CreateDirectoryTree(folder, false);
  // Other programs (and a second run) may read and append while this one writes.
  if (!g_file.OpenAs(full, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS)) return false;
  g_path = full;
  return true;
}

bool OpenAsItself(const std::wstring& path, std::wstring& found) {
  Close();
  found.clear();
  const std::wstring full = GetFullPath(path);
  if (full.empty()) return false;
  // Made new where nothing is: creating through a dangling link would make its target.
  fs::OutFile handle;
  const bool made = !OpenForAppending(handle, full, OPEN_EXISTING) && GetLastError() == ERROR_FILE_NOT_FOUND;
  if (made) OpenForAppending(handle, full, CREATE_NEW, DELETE);
  const std::wstring reason = UntrustedLogReason(Inspect(handle, full));
  if (reason.empty()) return UseAsLog(handle, full);
  if (made) RemoveOwn(handle);
  handle.Close();
  found = full + L" " + reason;

  SYSTEMTIME now;
  GetLocalTime(&now);
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::wstring beside = LogBeside(full, now, GetCurrentProcessId(), attempt);
    OpenForAppending(handle, beside, CREATE_NEW, DELETE);
    const OpenedFile created = Inspect(handle, beside);
    if (!created.opened && created.error == ERROR_FILE_EXISTS) continue;
    if (!created.opened) return false;
    if (UntrustedLogReason(created).empty()) return UseAsLog(handle, beside);
    RemoveOwn(handle);
    return false;
  }
  return false;
}

std::wstring UntrustedLogReason(const OpenedFile& file) {
  if (!file.opened)
    return file.error == ERROR_FILE_EXISTS
               ? L"is there but cannot be opened as a file (a link that leads nowhere?)"
               : L"cannot be opened: " + text::SystemMessage(file.error);
  if (file.links == 0) return L"cannot say what it is: " + text::SystemMessage(file.error);
  if (file.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return L"is a link";
  if (!file.atPath) return L"is reached through a link";
  if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) return L"is a folder";
  if (file.links > 1) return L"has " + std::to_wstring(file.links) + L" names (hard links)";
  return std::wstring();
}

std::wstring LogBeside(const std::wstring& path, const SYSTEMTIME& time, unsigned long processId,
                       int attempt) {
  const size_t cut = path.find_last_of(L"\\/") + 1;
  std::wstring name = path.substr(cut);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return path.substr(0, cut) + name +
         text::Format(L"-%04d%02d%02d-%02d%02d%02d-%lu", time.wYear, time.wMonth, time.wDay, time.wHour,
                      time.wMinute, time.wSecond, processId) +
         (attempt > 0 ? L"-" + std::to_wstring(attempt + 1) : std::wstring()) + L".log";
}

void Close() {
  g_file.Close();
  g_path.clear();
}

bool IsOpen() { return g_file.IsOpen(); }

const std::wstring& Path() { return g_path; }

std::wstring FormatLine(int year, int month, int day, int hour, int minute, int second, int millisecond,
                        const std::wstring& text) {
  return text::Format(L"%04d-%02d-%02d %02d:%02d:%02d.%03d\t", year, month, day, hour, minute, second,
                      millisecond) +
         text;
}

void Refused(const std::wstring& text, unsigned long error, const std::wstring& heldPath) {
  if (!g_file.IsOpen()) return;
  std::wstring line = text + L": " + text::SystemMessage(error);
  if (IsInUseError(error) && !heldPath.empty()) {
    const std::wstring holders = HoldersText(WhoHolds(heldPath));
    if (!holders.empty()) line += L" (" + holders + L")";
  }
  Line(line);
}

bool RefusedSaving(const std::wstring& path) {
  const DWORD refused = GetLastError();
  const std::wstring full = fs::FullPath(path);
  Refused(L"Could not save " + (full.empty() ? path : full), refused);
  SetLastError(refused);
  return false;
}

void Line(const std::wstring& text) {
  if (!g_file.IsOpen()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // A line is one line: breaks inside a message become spaces.
  std::wstring line =
      FormatLine(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                 text::ReplaceAll(text::ReplaceAll(text, L"\r\n", L" "), L"\n", L" "));
  std::string bytes;
  if (!TextToMultiByte(line.c_str(), bytes, kCodePageUtf8)) return;
  bytes += "\r\n";
  g_file.Write(bytes);
}

}  // namespace runlog
