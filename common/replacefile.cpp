// Rewriting a file without ever losing it: a complete temporary file replaces the target.
#include <vector>

#include "files.h"
#include "filesystem.h"
#include "handle.h"
#include "runlog.h"

namespace {

TemporaryFileMaker g_maker;

// The temporary file lies in the target's folder, so that the final step is a rename
// within one volume and never a copy that could stop half-way.
std::wstring MakeTemporaryBeside(const std::wstring& target) {
  size_t cut = target.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return std::wstring();
  const fs::FolderPath folder(target.substr(0, cut + 1));
  return g_maker ? g_maker(folder) : fs::NewTemporaryFile(folder, L"cfg");
}

// Wine's ReplaceFileW leaves a temporary file of its own behind when the target is held
// open, and its replacing move ignores the read-only attribute: such targets are refused
// up front, as Windows refuses them.
bool CanReplace(const std::wstring& target, DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  CScopedHandle probe(CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  return probe.IsValid();
}

}  // namespace

bool MoveOverTarget(const std::wstring& temporary, const std::wstring& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return MoveFileW(temporary.c_str(), target.c_str());
  if (!CanReplace(target, attributes)) return false;
  if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                    nullptr) &&
      !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return false;
  // ReplaceFileW keeps the attributes on Windows but not on Wine, and a move never does.
  SetFileAttributesW(target.c_str(), attributes);
  return true;
}

TemporaryFileMaker SetTemporaryFileMaker(TemporaryFileMaker maker) {
  TemporaryFileMaker previous = std::move(g_maker);
  g_maker = std::move(maker);
  return previous;
}

bool ReplaceFileSafely(const std::wstring& target, int encoding,
                       const std::function<bool(CDPXStdioFile& file)>& write) {
  if (target.empty()) return false;
  const std::wstring fullTarget = fs::FullPath(target);
  if (fullTarget.empty()) return false;
  const std::wstring temporary = MakeTemporaryBeside(fullTarget);
  if (temporary.empty()) return false;
  bool written = false;
  DWORD refused = ERROR_SUCCESS;  // the platform's reason, where it refused
  {
    CDPXStdioFile file;
    if (file.OpenForWrite(temporary.c_str(), encoding, CFile::modeReadWrite)) {
      try {
        written = write(file);
      } catch (CException* e) {
        e->Delete();
        written = false;
      }
      if (!file.Flush()) {
        written = false;
        refused = GetLastError();
      }
      file.Close();
    } else {
      refused = GetLastError();
    }
  }
  if (written) {
    if (MoveOverTarget(temporary, fullTarget)) return true;
    refused = GetLastError();
  }
  DeleteFileW(temporary.c_str());
  if (refused != ERROR_SUCCESS) runlog::Refused(L"Could not save " + fullTarget, refused);
  return false;
}
