// Shared pieces of the package tests: a sandbox folder, whole-file bytes, a tree listing
// and a package encoder of its own, written from the format rather than from the writer.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "paths.h"

namespace packagetest {

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot write the fixture file";
  DWORD put = 0;
  ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
  CloseHandle(h);
  ASSERT_EQ(put, bytes.size());
}

inline std::string ReadBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

// Every file below folder (ending in a backslash), by relative path, with its bytes.
inline void ListTree(const std::wstring& folder, std::map<std::wstring, std::string>& files,
                     const std::wstring& relative = L"") {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      files[relative + name + L"\\"] = "<folder>";
      ListTree(folder, files, relative + name + L"\\");
    } else {
      files[relative + name] = ReadBytes(folder + relative + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xff);
  return s;
}

// UTF-16LE with the terminating zero.
inline std::string Utf16z(const std::wstring& text) {
  std::string s;
  for (wchar_t c : text) s += {char(c & 0xff), char(c >> 8)};
  return s + std::string(2, '\0');
}

inline std::string EntryBytes(const std::wstring& folder, const std::wstring& name, const std::string& data) {
  std::string f = Utf16z(folder), n = Utf16z(name);
  return U32(uint32_t(f.size())) + U32(uint32_t(n.size())) + U32(uint32_t(data.size())) + f + n + data;
}

inline std::string TrailerBytes(const std::wstring& modelKey, uint32_t entryCount, uint32_t packageSize,
                                int32_t version) {
  std::string marker = Utf16z(L"e175b30b-1af5-439b-9090-c65d3b5a5c06");
  std::string key = Utf16z(modelKey);
  key.resize(16, '\0');
  return marker + std::string(6, '\0') + key + U32(entryCount) + U32(packageSize) + U32(uint32_t(version));
}

// Entries followed by a trailer that counts them correctly.
inline std::string PackageBytes(const std::string& entries, uint32_t entryCount,
                                const std::wstring& key = L"KEY", int32_t version = 7) {
  return entries + TrailerBytes(key, entryCount, uint32_t(entries.size() + 108), version);
}

// A fresh sandbox folder per test, removed afterwards (read-only files included).
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring temp;
    GetTempFolder(temp);
    ASSERT_FALSE(temp.empty());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    root = temp + L"pkg_" + std::wstring(name.begin(), name.end()) + L"_" +
           std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryTree(root, true));
  }
  void TearDown() override {
    std::map<std::wstring, std::string> files;
    ListTree(root, files);
    for (const auto& file : files) SetFileAttributesW((root + file.first).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteTree(root.c_str());
  }
  std::wstring root;  // ends with a backslash
};

}  // namespace packagetest
