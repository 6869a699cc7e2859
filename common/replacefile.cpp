// Rewriting a file without ever losing it: a complete temporary file replaces the target.
#include <vector>

#include "files.h"

namespace {

std::wstring FullPath(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> buffer(needed);
  DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  return std::wstring(buffer.data(), length);
}

// The temporary file lies in the target's folder, so that the final step is a rename
// within one volume and never a copy that could stop half-way.
std::wstring MakeTemporaryBeside(const std::wstring& target) {
  size_t cut = target.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return std::wstring();
  const std::wstring folder = target.substr(0, cut + 1);
  wchar_t name[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"cfg", 0, name)) return std::wstring();
  return name;
}

bool MoveOver(const std::wstring& temporary, const std::wstring& target) {
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
    return MoveFileW(temporary.c_str(), target.c_str());
  // ReplaceFileW keeps the target's attributes; where it cannot work, a replacing
  // move still refuses read-only targets and files that others hold open.
  if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                   nullptr))
    return true;
  return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

bool ReplaceFileSafely(const std::wstring& target, int encoding,
                       const std::function<bool(CDPXStdioFile& file)>& write) {
  if (target.empty()) return false;
  const std::wstring fullTarget = FullPath(target);
  if (fullTarget.empty()) return false;
  const std::wstring temporary = MakeTemporaryBeside(fullTarget);
  if (temporary.empty()) return false;
  bool written = false;
  {
    CDPXStdioFile file;
    if (file.OpenForWrite(temporary.c_str(), encoding, CFile::modeReadWrite)) {
      try {
        written = write(file);
      } catch (CException* e) {
        e->Delete();
        written = false;
      }
      written = file.Flush() && written;
      file.Close();
    }
  }
  if (written && MoveOver(temporary, fullTarget)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}
