// Test helpers for the import tests: a folder of the test machine that a test fills and
// that is removed with everything in it before and after, and a look at one file.
#pragma once
#include <windows.h>

#include <string>

#include "testfiles.h"

class CMachineFolder {
 public:
  explicit CMachineFolder(const std::wstring& folder) : path_(folder) {
    testsupport::RemoveTree(path_);
    testsupport::MakeFolders(path_);
  }
  ~CMachineFolder() { testsupport::RemoveTree(path_); }
  CMachineFolder(const CMachineFolder&) = delete;
  CMachineFolder& operator=(const CMachineFolder&) = delete;

  std::wstring operator/(const std::wstring& relative) const { return path_ + relative; }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// The file's bytes, or "<missing>" when there is no such file.
inline std::string BytesOf(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "<missing>";
  return testsupport::ReadFileBytes(path);
}

inline bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
