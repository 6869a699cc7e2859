// Short names for the test-support file helpers used by the file-layer tests, plus the
// files of a folder (the safe-save tests check that no temporary file remains).
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testfiles.h"

class TempFolder : public testsupport::CTempFolder {
 public:
  // Names of the files directly in the folder, in no particular order.
  std::vector<std::wstring> Files() const { return testsupport::FileNames(Path()); }
};

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  testsupport::WriteFileBytes(path, bytes);
}

// The file's bytes; "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::wstring& path) {
  try {
    return testsupport::ReadFileBytes(path);
  } catch (const std::runtime_error&) {
    return "<missing>";
  }
}
