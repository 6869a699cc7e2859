// File helpers for tests: whole-file bytes, self-deleting temporary folders, tree listings.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Creates or replaces the file (and its missing folders); throws on failure.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// Creates a folder and every missing folder above it; throws on failure.
void MakeFolders(const std::wstring& folder);
// Deletes a folder tree, read-only files included; a missing folder is not an error.
void RemoveTree(const std::wstring& folder);
// UTF-16 to UTF-8 and back.
std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& bytes);

// A new, empty, uniquely named folder in the user's temporary folder, deleted with everything in it
// when the object goes.
class CTempFolder {
 public:
  CTempFolder();
  ~CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::wstring& Path() const { return path_; }  // ends with a backslash
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

struct TreeEntry {
  // The path relative to root as found, with its case (folders end with a backslash). Not
  // compared: file names compare without regard to case; a test that cares looks at it.
  std::wstring path;
  bool folder = false;
  uint64_t size = 0;
  uint64_t hash = 0;     // of the contents; 0 for folders
  DWORD attributes = 0;  // read-only, hidden and system only: the archive bit changes on any copy
  bool operator==(const TreeEntry& other) const {
    return folder == other.folder && size == other.size && hash == other.hash &&
           attributes == other.attributes;
  }
  bool operator!=(const TreeEntry& other) const { return !(*this == other); }
};
// Names of the files directly in `folder` (no folders), in the platform's order. Nothing is
// opened: a file held without sharing is listed too.
std::vector<std::wstring> FileNames(const std::wstring& folder);
// Every folder and file below root, by path relative to root (upper-cased, since file names
// compare without regard to case); empty when root does not exist.
using TreeListing = std::map<std::wstring, TreeEntry>;
TreeListing ListTree(const std::wstring& root);
// Readable form for failure messages: one line per entry.
std::string Describe(const TreeListing& listing);
// Readable difference of two listings ("" when equal).
std::string Difference(const TreeListing& before, const TreeListing& after);

}  // namespace testsupport
