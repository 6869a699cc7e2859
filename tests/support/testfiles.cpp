// File helpers for tests: whole-file bytes, self-deleting temporary folders, tree listings.
#include "testfiles.h"

#include <windows.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "filesystem.h"
#include "handle.h"

namespace testsupport {

namespace {

// Builds the message from the action, the path in UTF-8 and the Windows error code, so callers
// throw it straight after the failing call.
[[noreturn]] void Fail(const std::string& what, const std::wstring& path) {
  throw std::runtime_error(what + " " + Utf8(path) + " (error " + std::to_string(GetLastError()) + ")");
}

// An empty folder stays empty rather than becoming a lone backslash, which lets RemoveTree and
// MakeFolders treat it as nothing to do.
std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Keeps the trailing separator: "C:\t\a.txt" gives "C:\t\", and a bare name gives "", which
// MakeFolders then ignores.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// Map keys go through this, so "Sub\A.txt" and "SUB\a.TXT" land on one entry of a listing.
std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// FNV-1a: enough to tell contents apart in a test's comparison.
uint64_t Hash(const std::string& bytes) {
  // Each byte is XORed in before the multiply, the 1a order; the result is only compared, never
  // stored.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The one walk of the test helpers: every entry of `folder` (ending in a backslash), as the
// file-system layer's walker lists it.
template <typename Visit>
void ForEachFound(const std::wstring& folder, Visit visit) {
  // The visitor's own result is dropped and true is always handed back, so a visitor cannot cut
  // the walk short.
  fs::ForEachEntry(fs::FolderPath(folder), [&](const fs::Entry& entry) {
    visit(entry);
    return true;
  });
}

// A folder as a search shows it: links to folders too.
bool IsDirectory(const fs::Entry& entry) { return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Recurses with entry.path, which keeps the case found, as the next relative prefix: root "C:\t\",
// relative "Sub\", file "A.txt" gives path "Sub\A.txt" and key "SUB\A.TXT". Every file is read
// whole to get its size and hash.
void ListInto(const std::wstring& root, const std::wstring& relative, TreeListing& listing) {
  ForEachFound(root + relative, [&](const fs::Entry& found) {
    const std::wstring name = relative + found.name;
    TreeEntry entry;
    entry.folder = IsDirectory(found);
    entry.path = entry.folder ? name + L"\\" : name;
    // Only these three bits are kept so that a copy's archive bit does not show up as a change.
    entry.attributes =
        found.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (!entry.folder) {
      const std::string bytes = ReadFileBytes(root + name);
      entry.size = bytes.size();
      entry.hash = Hash(bytes);
    }
    // A later entry whose upper-cased path matches an earlier one replaces it.
    listing[Upper(entry.path)] = entry;
    if (entry.folder) ListInto(root, entry.path, listing);
  });
}

// The hash is printed in hex, then the stream is set back to decimal so the attributes that follow
// print in decimal.
std::string Line(const std::wstring& name, const TreeEntry& entry) {
  std::ostringstream line;
  line << Utf8(name);
  if (!entry.folder) line << " size " << entry.size << " hash " << std::hex << entry.hash << std::dec;
  if (entry.attributes) line << " attributes " << entry.attributes;
  line << "\n";
  return line.str();
}

}  // namespace

// Two passes: the first asks for the UTF-8 length, the second fills a buffer of exactly that size.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                      nullptr);
  return bytes;
}

std::wstring FromUtf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
  return text;
}

std::string ReadFileBytes(const std::wstring& path) {
  // Read and write sharing let a file that another handle still holds open be read.
  CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) Fail("cannot open", path);
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // Missing parent folders are created first, so a path deep in a fresh temporary folder can be
  // written in one call.
  MakeFolders(FolderOf(path));
  CScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) Fail("cannot create", path);
  DWORD written = 0;
  // With empty bytes WriteFile is never called and CREATE_ALWAYS leaves a zero-length file;
  // otherwise a short write counts as a failure.
  if (!bytes.empty() &&
      (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size()))
    Fail("cannot write", path);
}

void MakeFolders(const std::wstring& folder) {
  const std::wstring path = WithBackslash(folder);
  // Visits every prefix that ends before a backslash: "C:\a\b" becomes "C:\a\b\" and gives "C:",
  // "C:\a" and "C:\a\b"; folders that already exist are skipped.
  for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
    const std::wstring level = path.substr(0, slash);
    const DWORD attributes = GetFileAttributesW(level.c_str());
    if (level.empty() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
      continue;
    if (!CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      Fail("cannot create folder", level);
  }
}

void RemoveTree(const std::wstring& folder) {
  const std::wstring root = WithBackslash(folder);
  if (root.empty()) return;
  ForEachFound(root, [&](const fs::Entry& found) {
    const std::wstring path = root + found.name;
    // Clearing the attributes first lets read-only files and folders be deleted; failures of the
    // deletes themselves are ignored.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (IsDirectory(found)) {
      RemoveTree(path);
    } else {
      DeleteFileW(path.c_str());
    }
  });
  // The trailing backslash is dropped because the folder itself is named without one; its contents
  // are gone by now.
  const std::wstring bare = root.substr(0, root.size() - 1);
  SetFileAttributesW(bare.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(bare.c_str());
}

CTempFolder::CTempFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH, temp)) Fail("no temporary folder", L"");
  // The counter is shared by every instance in the process, and the process id keeps concurrent
  // test runs apart.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring candidate = WithBackslash(temp) + L"cfgt" + std::to_wstring(GetCurrentProcessId()) +
                                   L"_" + std::to_wstring(++counter) + L"_" +
                                   std::to_wstring(GetTickCount() % 100000);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate + L"\\";
      return;
    }
    // Only a name clash leads to another try, up to 1000 in all; any other error throws at once.
    if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("cannot create temporary folder", candidate);
  }
  Fail("no free temporary folder name in", temp);
}

CTempFolder::~CTempFolder() { RemoveTree(path_); }

std::vector<std::wstring> FileNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  ForEachFound(WithBackslash(folder), [&](const fs::Entry& found) {
    if (!IsDirectory(found)) names.push_back(found.name);
  });
  return names;
}

TreeListing ListTree(const std::wstring& root) {
  TreeListing listing;
  // Starting with an empty relative prefix makes every key relative to root.
  ListInto(WithBackslash(root), L"", listing);
  return listing;
}

std::string Describe(const TreeListing& listing) {
  std::string text;
  for (const auto& [name, entry] : listing) text += Line(name, entry);
  return text;
}

std::string Difference(const TreeListing& before, const TreeListing& after) {
  std::string text;
  // Entries missing from after are marked "-", changed ones "~" with the new values, and the
  // second loop adds "+" for new ones, so removals and changes come before additions.
  for (const auto& [name, entry] : before) {
    auto it = after.find(name);
    if (it == after.end())
      text += "- " + Line(name, entry);
    else if (it->second != entry)
      text += "~ " + Line(name, it->second);
  }
  for (const auto& [name, entry] : after)
    if (!before.count(name)) text += "+ " + Line(name, entry);
  return text;
}

}  // namespace testsupport
