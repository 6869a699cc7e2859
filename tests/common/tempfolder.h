// Test helpers: a temporary folder of its own per test, and files as raw bytes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "file.h"

// A fresh folder below the Wine user's temporary folder, removed with its files.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    GetTempFileNameW(base, L"tst", 0, name);
    DeleteFileW(name);
    CreateDirectoryW(name, nullptr);
    path_ = std::wstring(name) + L"\\";
  }
  ~TempFolder() {
    for (const std::wstring& file : Files()) {
      SetFileAttributesW((path_ + file).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((path_ + file).c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::wstring operator/(const std::wstring& name) const { return path_ + name; }
  const std::wstring& Path() const { return path_; }

  // Names of the files in the folder, in no particular order.
  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    CFileFind find;
    bool more = find.FindFile(path_ + L"*");
    while (more) {
      more = find.FindNextFile();
      if (!find.IsDirectory()) names.push_back(find.GetFileName());
    }
    return names;
  }

 private:
  std::wstring path_;
};

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD put = 0;
  if (h != INVALID_HANDLE_VALUE) {
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }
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
