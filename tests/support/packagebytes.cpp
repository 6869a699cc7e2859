// Settings packages as bytes, encoded from the on-disk layout.
#include "packagebytes.h"

namespace testsupport {

namespace {

constexpr uint32_t kTrailerBytes = 108;
constexpr size_t kModelKeyFieldBytes = 16;
const wchar_t kMarker[] = L"e175b30b-1af5-439b-9090-c65d3b5a5c06";

}  // namespace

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
  return entries + TrailerBytes(modelKey, entryCount, uint32_t(entries.size() + kTrailerBytes), version);
}

}  // namespace testsupport
