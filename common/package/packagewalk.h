// Walking a settings package through any random-access source of its file's bytes: where
// the package ends, its entries' names, and the whole-package check. The reader feeds it
// from disk; anything holding a file's bytes in memory may feed it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "packageformat.h"

// The bytes of a file that may end with a package.
class CPackageBytes {
 public:
  virtual uint64_t Length() = 0;
  // Exactly `count` bytes from `offset` into `buffer`, or false.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) = 0;

 protected:
  ~CPackageBytes() = default;
};

// Reads bytes only between a start and a limit; any request for more than remains is
// refused before anything is read.
class CBoundedPackageReader {
 public:
  CBoundedPackageReader(CPackageBytes& bytes, uint64_t position, uint64_t limit)
      : bytes_(bytes), position_(position), limit_(limit) {}
  uint64_t Position() const { return position_; }
  uint64_t Remaining() const { return position_ < limit_ ? limit_ - position_ : 0; }
  bool AtEnd() const { return position_ == limit_; }
  bool Read(void* buffer, uint64_t count);
  bool Skip(uint64_t count);

 private:
  CPackageBytes& bytes_;
  uint64_t position_;
  uint64_t limit_;
};

// Header, folder and name of the entry at the reader's position, checked against the
// bytes that remain. The folder comes back in folder form, the name as stored. With
// `requireExactTexts`, each text must end with its only zero.
bool ReadEntryNames(CBoundedPackageReader& reader, PackageEntryHeader& header, std::wstring& folder,
                    std::wstring& fileName, bool requireExactTexts);

// The file's end, or in a signed executable the end of what precedes its certificates.
uint64_t FindPackageEnd(CPackageBytes& bytes);

// One entry as the check found it: its names and where its data lie.
struct PackageEntryInfo {
  std::wstring folder;  // in folder form
  std::wstring fileName;
  uint64_t dataOffset;
  uint32_t dataBytes;
};

// Where a checked package lies in its file.
struct PackageLayout {
  PackageTrailer trailer{};
  bool located = false;     // a plausible trailer: the fields below hold
  uint64_t firstEntry = 0;  // where the first entry starts
  uint64_t entriesEnd = 0;  // where the trailer starts: no entry reaches past it
  // Every entry of a sound package, when the check was asked to keep them, so that nothing
  // reads a header twice. Left empty (and the entries read again) past kMaxKeptEntryText.
  std::vector<PackageEntryInfo> entries;
};
// The most text of entry names a check keeps: a package of millions of tiny entries must not
// cost their names in memory.
constexpr size_t kMaxKeptEntryText = 4 << 20;

// Walks the whole package without writing anything and says whether it can be trusted,
// and why not in `reason`.
PackageStatus CheckPackage(CPackageBytes& bytes, PackageLayout& layout, std::wstring* reason = nullptr,
                           bool keepEntries = false);
