// The classic folder-tree functions, as thin wrappers over the file-system layer.
#include "foldertree.h"

#include "filesystem.h"

bool DirectoryExists(const std::wstring& path) {
  const fs::FolderPath folder(path);
  return !folder.IsEmpty() && fs::IsFolder(folder.Bare());
}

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

void DeleteTree(const wchar_t* path) {
  if (path) fs::DeleteTree(fs::FolderPath(path), false);
}

bool CopyFolderTree(const std::wstring& source, const std::wstring& destination) {
  return fs::CopyTree(fs::FolderPath(source), fs::FolderPath(destination)).Complete();
}
