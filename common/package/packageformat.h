// The settings package's on-disk layout, defined once, and the plain checks that decide
// whether bytes read from a package can be trusted (no file access here).
//
//   [prefix: the import tool, self-running packages only]
//   entry 1 .. entry N      { u32 folderBytes, u32 nameBytes, u32 dataBytes,
//                             folder UTF-16LE + 0, name UTF-16LE + 0, data }
//   trailer (108 bytes)     see PackageTrailer
// All integers are little-endian; sizes of texts count their terminating zero. The
// trailer ends the file, or, in a signed executable, the bytes before its certificates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

// A stored UTF-16 unit. Where wchar_t is 16 bits wide (the programs' platform) it is
// wchar_t, so the trailer's texts read directly as the programs' wide texts; elsewhere
// (host-side checks of package bytes) it is char16_t and texts are converted unit by unit.
#if WCHAR_MAX == 0xFFFF
using PackageUnit = wchar_t;
#else
using PackageUnit = char16_t;
#endif

#pragma pack(push, 1)
struct PackageTrailer {
  PackageUnit marker[37];  // "e175b30b-1af5-439b-9090-c65d3b5a5c06" and its zero
  uint8_t reserved[6];
  PackageUnit modelKey[8];  // at most 7 characters and a zero, rest zero
  uint32_t entryCount;
  uint32_t packageSize;  // 108 + all entries: bytes from the first entry to the end
  int32_t version;       // settings version of the exporting installation, -1 unknown
};
struct PackageEntryHeader {
  uint32_t folderBytes;
  uint32_t nameBytes;
  uint32_t dataBytes;
};
#pragma pack(pop)
static_assert(sizeof(PackageUnit) == 2, "texts in a package are UTF-16");
static_assert(sizeof(PackageTrailer) == 108, "the trailer is 108 bytes");
static_assert(offsetof(PackageTrailer, reserved) == 74 && offsetof(PackageTrailer, modelKey) == 80 &&
                  offsetof(PackageTrailer, entryCount) == 96 &&
                  offsetof(PackageTrailer, packageSize) == 100 && offsetof(PackageTrailer, version) == 104,
              "trailer layout");
static_assert(sizeof(PackageEntryHeader) == 12, "entry header is 12 bytes");

extern const char16_t kPackageMarker[37];  // the marker text and its zero
// Every package's first entry: the button configuration, stored under this name in no folder.
constexpr wchar_t kConfigEntryName[] = L"config.dat";
constexpr uint32_t kTrailerSize = 108;
constexpr size_t kMaxModelKeyLength = 7;
// No folder or file name the platform can create is longer than its longest path.
constexpr uint32_t kMaxEntryTextBytes = 2 * (32767 + 1);

// What a check of a whole package found.
enum class PackageStatus {
  Sound,      // every entry lies inside the file and names a safe place
  NoPackage,  // no marker at the end of the file: nothing was appended
  Damaged,    // a marker, but sizes, bounds or names that cannot be trusted
};

// The model key of a trailer, up to its zero (at most kMaxModelKeyLength characters).
std::wstring TrailerModelKey(const PackageTrailer& trailer);
// The marker and its zero at the start of the trailer.
bool HasPackageMarker(const PackageTrailer& trailer);
// Puts the marker into the trailer and `modelKey` into its field, zero-filled; false (and
// the trailer unchanged) for a key longer than kMaxModelKeyLength.
bool SetTrailerTexts(PackageTrailer& trailer, const std::wstring& modelKey);
// Marker present, packageSize between 108 and the package end, model key ended inside its field.
bool IsTrailerPlausible(const PackageTrailer& trailer, uint64_t fileLength);
// Both texts even-sized, ended, not too long, and the whole entry inside the bytes that
// remain after the header (up to the trailer).
bool IsEntryHeaderSound(const PackageEntryHeader& header, uint64_t bytesAfterHeader);
// A stored text: an even size of at least 2 whose only 16-bit zero is its last unit.
bool IsEntryTextSound(const uint8_t* bytes, size_t size);
// A stored text as readers take it: up to its first 16-bit zero.
std::wstring EntryText(const uint8_t* bytes, size_t size);
// A text as it is stored: its UTF-16 units little-endian, then a zero unit.
std::string EntryTextBytes(const std::wstring& text);
// A folder (relative, may be empty) and a bare file name that together stay inside the
// destination: no root, drive, UNC, ".." step, ":", separator in the name, empty name,
// reserved device name, or part ending in a dot or a space.
bool IsSafeEntryPath(const std::wstring& folder, const std::wstring& fileName);
// The names of an entry's folder, as the platform splits a path: at a backslash or a slash,
// doubled separators naming nothing.
std::vector<std::wstring> EntryFolderParts(const std::wstring& folder);
// An entry's folder in the one form an import routes it by: its names, each followed by a
// backslash ("" for no folder).
std::wstring EntryFolderForm(const std::wstring& folder);
// Where a package must end in a file that starts with `head` and is `fileLength` long:
// a signed executable carries its certificate table at the very end, after the package.
uint64_t PackageEndOfFile(const uint8_t* head, size_t headSize, uint64_t fileLength);
// Signing aligns the certificate table to 8 bytes with up to 7 zero bytes after the
// package. `tail` is the bytes just before the table: how many of them are such padding
// after a trailer (0 to 7), or -1 when no trailer ends there.
int TrailerPaddingBeforeCertificates(const uint8_t* tail, size_t tailSize);
constexpr size_t kMaxCertificatePadding = 7;
