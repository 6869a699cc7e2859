// Settings packages as bytes, for tests: an encoder of their own, written from the on-disk
// layout rather than from the package writer, so that each can check the other.
#pragma once
#include <cstdint>
#include <string>

class CPackageReader;

namespace testsupport {

// One file as a package stores it: its folder (relative, as the archive engine passes it,
// may be empty), its bare name and its bytes.
struct PackageEntry {
  std::wstring folder;
  std::wstring name;
  std::string data;
};

// A 32-bit value little-endian.
std::string U32(uint32_t value);
// A text as a package stores it: UTF-16LE, then a zero unit.
std::string Utf16z(const std::wstring& text);
// One entry: its three sizes, folder, name and data.
std::string EntryBytes(const std::wstring& folder, const std::wstring& name, const std::string& data);
// The 108-byte trailer with the marker and the fields given.
std::string TrailerBytes(const std::wstring& modelKey, uint32_t entryCount, uint32_t packageSize,
                         int32_t version);
// Entries followed by a trailer that counts and measures them correctly.
std::string PackageBytes(const std::string& entries, uint32_t entryCount,
                         const std::wstring& modelKey = L"KEY", int32_t version = 7);

// Writes the reader's next entry below `destination` (folder form), as an unpacker would: its
// folders made, the file created anew (never a read-only one) with the data the reader hands over.
// False when the reader refuses the entry or the file cannot be written; nothing is left then.
bool ExtractNextEntry(CPackageReader& reader, std::wstring destination);

}  // namespace testsupport
