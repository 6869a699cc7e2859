// Folder trees on disk: existence checks, full paths, creating, deleting and copying whole trees.
#include <windows.h>

#include <vector>

#include "file.h"
#include "paths.h"
#include "text.h"

bool DirectoryExists(const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring p = path;
  if (p.back() == L'\\') p.pop_back();
  // A search, not an attribute query: wildcard characters in the text act as wildcards.
  CFileFind find;
  bool more = find.FindFile(p);
  while (more) {
    more = find.FindNextFile();
    if (find.IsDirectory() && !find.IsDots()) return true;
  }
  return false;
}

bool FileExists(const std::wstring& path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring GetFullPath(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> buffer(needed);
  DWORD got = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  return std::wstring(buffer.data(), got);
}

bool CreateDirectoryTree(const std::wstring& path, bool verify) {
  std::wstring p = path;
  NormalizeFolder(p);
  if (p.empty()) return false;
  std::wstring parent;
  GetParentFolder(p, parent);
  if (!parent.empty() && !DirectoryExists(parent) && !CreateDirectoryTree(parent, false)) return false;
  std::wstring bare = p;
  bare.pop_back();
  // An existing directory is not an error; only `verify` says whether the tree is there.
  CreateDirectoryW(text::Trim(bare).c_str(), nullptr);
  return verify ? DirectoryExists(p) : true;
}

void DeleteTree(const wchar_t* path) {
  if (!path) return;
  std::wstring d = path;
  NormalizeFolder(d);
  if (d.empty()) return;
  CFileFind find;
  bool more = find.FindFile(d + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    std::wstring entry = find.GetFilePath();
    if (!find.IsDirectory()) {
      DeleteFileW(entry.c_str());  // a read-only file stays, and so does its folder
    } else if (find.GetAttributes() & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A junction or link: removing it must not empty the folder it points to.
      RemoveDirectoryW(entry.c_str());
    } else {
      DeleteTree(entry.c_str());
    }
  }
  find.Close();
  RemoveDirectoryW(path);
}

namespace {

bool StartsWithNoCase(const std::wstring& s, const std::wstring& prefix) {
  return s.size() >= prefix.size() && text::EqualNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

bool CopyFolderTree(const std::wstring& source, const std::wstring& destination) {
  std::wstring s = source;
  NormalizeFolder(s);
  if (s.empty()) return false;
  std::wstring d = text::Trim(destination);
  if (!d.empty() && d.back() == L'\\') d.pop_back();
  if (d.empty()) return false;
  // A destination inside the source (or the source itself) would copy the copy again
  // and again; compare full paths so that other spellings of the same place are caught.
  std::wstring fullSource = GetFullPath(s);
  NormalizeFolder(fullSource);
  if (StartsWithNoCase(GetFullPath(d) + L"\\", fullSource)) return false;
  CreateDirectoryW(d.c_str(), nullptr);
  CFileFind find;
  bool more = find.FindFile(s + L"*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    std::wstring target = d + L"\\" + find.GetFileName();
    if (find.IsDirectory()) {
      if (!CopyFolderTree(find.GetFilePath(), target)) return false;
    } else if (!CopyFileW(find.GetFilePath().c_str(), target.c_str(), FALSE)) {
      return false;
    }
  }
  return true;
}
