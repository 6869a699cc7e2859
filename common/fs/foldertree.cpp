// The classic file and folder functions, as thin wrappers over the file-system layer.
#include "foldertree.h"

#include "filesystem.h"

bool FileExists(const std::wstring& path) { return !path.empty() && fs::KindOf(path) == fs::Kind::File; }

std::wstring GetFullPath(const std::wstring& path) {
  std::wstring full = fs::FullPath(path);
  return full.empty() ? path : full;
}

bool CreateDirectoryTree(const std::wstring& path, bool verify) {
  const fs::FolderPath folder(path);
  if (folder.IsEmpty()) return false;
  // An existing directory is not an error; only `verify` says whether the tree is there.
  const bool there = fs::CreateFolders(folder);
  return verify ? there : true;
}
