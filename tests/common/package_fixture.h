// Shared pieces of the package tests: a sandbox folder per test, the files below a folder
// with their names as found, and the package byte encoder of the test support.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "packagebytes.h"
#include "tempfolder.h"

namespace packagetest {

using testsupport::EntryBytes;
using testsupport::PackageBytes;
using testsupport::PackageEntry;
using testsupport::TrailerBytes;
using testsupport::U32;
using testsupport::Utf16z;

// Every folder and file below `folder` (ending in a backslash), by relative path as found,
// case kept (folders end with a backslash), with the file's bytes or "<folder>".
inline std::map<std::wstring, std::string> FilesBelow(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  for (const auto& found : testsupport::ListTree(folder))
    files[found.second.path] = found.second.folder ? "<folder>" : ReadBytes(folder + found.second.path);
  return files;
}

// A fresh sandbox folder per test, removed afterwards (read-only files included).
class PackageTest : public ::testing::Test {
 protected:
  TempFolder sandbox;
  const std::wstring root = sandbox.Path();  // ends with a backslash
};

}  // namespace packagetest
