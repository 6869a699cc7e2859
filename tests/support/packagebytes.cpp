// Settings packages as bytes, encoded from the on-disk layout.
#include "packagebytes.h"

#include "file.h"
#include "foldertext.h"
#include "foldertree.h"
#include "packagereader.h"

namespace testsupport {

namespace {

// The marker's 36 characters plus terminator take 74 bytes as UTF-16. With 6 zero bytes, the
// 16-byte key field and three 4-byte fields, that makes 108.
constexpr uint32_t kTrailerBytes = 108;
// "KEY" takes 8 bytes and is padded to 16; a key of 8 or more characters is cut and loses its
// terminator.
constexpr size_t kModelKeyFieldBytes = 16;
const wchar_t kMarker[] = L"e175b30b-1af5-439b-9090-c65d3b5a5c06";

}  // namespace

// Least significant byte first: 0x01020304 gives 04 03 02 01.
std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (8 * i)) & 0xff);
  return bytes;
}

std::string Utf16z(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) bytes += {char(c & 0xff), char((c >> 8) & 0xff)};
  return bytes + std::string(2, '\0');
}

// The sizes are byte counts including terminators: an empty folder counts 2, the name "a" counts
// 4.
std::string EntryBytes(const std::wstring& folder, const std::wstring& name, const std::string& data) {
  const std::string f = Utf16z(folder), n = Utf16z(name);
  return U32(uint32_t(f.size())) + U32(uint32_t(n.size())) + U32(uint32_t(data.size())) + f + n + data;
}

std::string TrailerBytes(const std::wstring& modelKey, uint32_t entryCount, uint32_t packageSize,
                         int32_t version) {
  std::string key = Utf16z(modelKey);
  key.resize(kModelKeyFieldBytes, '\0');
  return Utf16z(kMarker) + std::string(6, '\0') + key + U32(entryCount) + U32(packageSize) +
         U32(uint32_t(version));
}

std::string PackageBytes(const std::string& entries, uint32_t entryCount, const std::wstring& modelKey,
                         int32_t version) {
  // The package size covers entries and trailer, i.e. the length of the returned string.
  return entries + TrailerBytes(modelKey, entryCount, uint32_t(entries.size() + kTrailerBytes), version);
}

bool ExtractNextEntry(CPackageReader& reader, std::wstring destination) {
  NormalizeFolder(destination);
  std::wstring folder, name;
  if (!reader.PeekEntryNames(folder, name)) return false;
  const std::wstring path = destination + folder + name;
  CFile output;
  bool opened = false;
  // Made only once the reader hands over the first data: a refused entry makes nothing.
  auto open = [&] {
    CreateDirectoryTree(destination + folder, false);
    return opened = output.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
  };
  // The first chunk opens the file, then each chunk is written; returning false makes the reader
  // stop.
  const bool read = reader.ReadNextEntry([&](const char* data, size_t size) {
    return (opened || open()) && Succeeds([&] { output.Write(data, UINT(size)); });
  });
  // An entry with no data never calls back, so its empty file is created here.
  if (read && (opened || open())) return true;
  // On failure the file is aborted and, when it was created, deleted, so nothing is left.
  output.Abort();
  if (opened) DeleteFileW(path.c_str());
  return false;
}

}  // namespace testsupport
