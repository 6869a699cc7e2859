// Test helpers for the import tests: scratch folders with sub-folders, and a listing
// of a whole folder tree with every file's bytes, to compare a machine before and after.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "file.h"

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD put = 0;
  if (h == INVALID_HANDLE_VALUE) return;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
  CloseHandle(h);
}

// The file's bytes; "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
  CloseHandle(h);
  return bytes;
}

// Removes a folder tree, read-only files included.
inline void RemoveTreeForTest(const std::wstring& folder) {
  CFileFind find;
  bool more = find.FindFile(folder + L"*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    if (find.IsDirectory()) {
      RemoveTreeForTest(find.GetFilePath() + L"\\");
    } else {
      SetFileAttributesW(find.GetFilePath().c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(find.GetFilePath().c_str());
    }
  }
  find.Close();
  RemoveDirectoryW(folder.c_str());
}

inline void MakeFolders(const std::wstring& folder) {
  for (size_t i = folder.find(L'\\', 3); i != std::wstring::npos; i = folder.find(L'\\', i + 1))
    CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
}

// A folder (in folder form) that is removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& folder) : path_(folder) {
    RemoveTreeForTest(path_);
    MakeFolders(path_);
  }
  ~ScratchFolder() { RemoveTreeForTest(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::wstring operator/(const std::wstring& relative) const { return path_ + relative; }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Writes a file, making its folders first.
inline void PutFile(const std::wstring& path, const std::string& bytes) {
  MakeFolders(path.substr(0, path.rfind(L'\\')));
  WriteBytes(path, bytes);
}

// Relative path (folders end with "\") to contents ("<dir>" for folders, "<ro>" appended
// to read-only files), for every file and folder below `folder`.
inline void ListTree(const std::wstring& folder, const std::wstring& relative,
                     std::map<std::wstring, std::string>& listing) {
  CFileFind find;
  bool more = find.FindFile(folder + relative + L"*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    std::wstring name = relative + find.GetFileName();
    if (find.IsDirectory()) {
      listing[name + L"\\"] = "<dir>";
      ListTree(folder, name + L"\\", listing);
    } else {
      std::string bytes = ReadBytes(folder + name);
      if (find.GetAttributes() & FILE_ATTRIBUTE_READONLY) bytes += "<ro>";
      listing[name] = bytes;
    }
  }
}

inline std::map<std::wstring, std::string> TreeOf(const std::wstring& folder) {
  std::map<std::wstring, std::string> listing;
  ListTree(folder, L"", listing);
  return listing;
}
