// Rewriting a file without ever losing it: complete new contents, on the disk, replace the target.
#include "files.h"
#include "filesystem.h"

bool WriteFileSafely(const std::wstring& target, const std::string& bytes) {
  if (target.empty()) return false;
  fs::PendingFile file;
  return file.Begin(target) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}
