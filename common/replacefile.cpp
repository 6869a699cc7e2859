// Rewriting a file without ever losing it: complete new contents, on the disk, replace the target.
#include "files.h"
#include "filesystem.h"
#include "runlog.h"

bool WriteFileSafely(const std::wstring& target, const std::string& bytes) {
  if (target.empty()) return false;
  fs::PendingFile file;
  if (file.Begin(target) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
  const DWORD refused = GetLastError();
  const std::wstring full = fs::FullPath(target);
  runlog::Refused(L"Could not save " + (full.empty() ? target : full), refused);
  SetLastError(refused);
  return false;
}
