// The settings package: files stored back to back, found from the end of the file
// by a fixed-size trailer, so that any prefix (the import tool itself) may precede it.
//
//   [prefix: the import tool, self-running packages only]
//   entry 1 .. entry N      { u32 folderBytes, u32 nameBytes, u32 dataBytes,
//                             folder UTF-16LE + 0, name UTF-16LE + 0, data }
//   trailer (108 bytes)     see PackageTrailer
// All integers are little-endian; sizes of texts count their terminating zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "file.h"

#pragma pack(push, 1)
struct PackageTrailer {
  wchar_t marker[37];    // "e175b30b-1af5-439b-9090-c65d3b5a5c06" and its zero
  uint8_t reserved[6];
  wchar_t modelKey[8];   // at most 7 characters and a zero, rest zero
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
static_assert(sizeof(wchar_t) == 2, "texts in a package are UTF-16");
static_assert(sizeof(PackageTrailer) == 108, "the trailer is 108 bytes");
static_assert(offsetof(PackageTrailer, modelKey) == 80 && offsetof(PackageTrailer, entryCount) == 96 &&
                  offsetof(PackageTrailer, packageSize) == 100 && offsetof(PackageTrailer, version) == 104,
              "trailer layout");
static_assert(sizeof(PackageEntryHeader) == 12, "entry header is 12 bytes");

extern const wchar_t kPackageMarker[];  // the marker text
constexpr uint32_t kTrailerSize = 108;
constexpr size_t kMaxModelKeyLength = 7;

class CPackageWriter {
 public:
  CPackageWriter();
  ~CPackageWriter();
  CPackageWriter(const CPackageWriter&) = delete;
  CPackageWriter& operator=(const CPackageWriter&) = delete;

  void Reset();
  bool Create(const std::wstring& outputPath, bool selfRunning);
  bool AddFile(const std::wstring& sourcePath, const std::wstring& fileName, const std::wstring& folder);
  // False (and nothing written) for a model key longer than 7 characters.
  bool WriteTrailer(const std::wstring& modelKey, int32_t version);
  const PackageTrailer& Trailer() const { return trailer_; }

 private:
  PackageTrailer trailer_;
  CFile output_;
};

// What a check of a whole package found.
enum class PackageStatus {
  Sound,     // every entry lies inside the file and names a safe place
  NoPackage, // no marker at the end of the file: nothing was appended
  Damaged,   // a marker, but sizes, bounds or names that cannot be trusted
};

class CPackageReader {
 public:
  CPackageReader();
  ~CPackageReader();
  CPackageReader(const CPackageReader&) = delete;
  CPackageReader& operator=(const CPackageReader&) = delete;

  bool Open(const std::wstring& path);
  bool OpenOwnExecutable();
  void ReadTrailer(PackageTrailer& copy);
  bool PeekEntryNames(std::wstring& folder, std::wstring& fileName);
  bool ExtractEntry(std::wstring& destinationFolder);
  void SkipEntry();

  // Walks the whole package without writing anything and says whether it can be
  // trusted; the read position afterwards is at the first entry (as after ReadTrailer).
  PackageStatus Validate(std::wstring* reason = nullptr);

 private:
  PackageTrailer trailer_;
  CFile input_;
};

// Plain checks on values, used by the reader.
bool IsTrailerPlausible(const PackageTrailer& trailer, uint64_t fileLength);
// A folder (relative, backslash-separated, may be empty) and a bare file name that
// together stay inside the destination: no root, drive, UNC, ".." step, ":", separator
// in the name, empty name, reserved device name, or part ending in a dot or a space.
bool IsSafeEntryPath(const std::wstring& folder, const std::wstring& fileName);
