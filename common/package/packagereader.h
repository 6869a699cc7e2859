// Reads a settings package (package.h) from the end of its file: trailer, entry names, entries.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio.h"
#include "packageformat.h"
#include "packagewalk.h"

// Every operation reports failure by its result and throws nothing.
class CPackageReader {
 public:
  CPackageReader();
  ~CPackageReader();
  CPackageReader(const CPackageReader&) = delete;
  CPackageReader& operator=(const CPackageReader&) = delete;

  bool Open(const std::wstring& path);
  // Copies the trailer at the package's end into `copy` and moves to the first entry. False,
  // with `copy` zero-filled, when the file is too short for a trailer, cannot be read or
  // has no package marker there. The trailer's sizes are checked by Validate, not here.
  bool ReadTrailer(PackageTrailer& copy);
  bool PeekEntryNames(std::wstring& folder, std::wstring& fileName);
  // Hands the next entry's data to `consume` in pieces (the bytes NextEntryBytes read, if it
  // read this entry's) and moves past it. False for an entry that runs past the package or names
  // an unsafe place, before anything is handed over (GetLastError() is then ERROR_INVALID_DATA);
  // false also when the package cannot be read or `consume` returns false.
  using ByteSink = std::function<bool(const char* data, size_t size)>;
  bool ReadNextEntry(const ByteSink& consume);
  // Moves past the entry at the read position; false (and the position unchanged) for an
  // entry that cannot be read or runs past the package.
  bool SkipEntry();
  // After Validate: whether the next entry's data are exactly the bytes of the open file
  // `existing` (read from where it stands). Reads both; the entry stays the next one.
  bool NextEntryEquals(fs::InFile& existing);
  // After Validate: the next entry's data, read whole when they are at most `limit` bytes;
  // null when larger or unreadable. The entry stays the next one, and the bytes stay until
  // another entry's are read: extracting or comparing the entry then needs no second read.
  const std::string* NextEntryBytes(size_t limit);

  // After Validate: whether `existing` holds exactly the data of entry `index`, read through
  // `package`, a handle of its own on this package (OpenAgain): many entries may be compared
  // side by side, the next entry stays as it is.
  bool EntryEquals(size_t index, fs::InFile& package, fs::InFile& existing) const;
  bool OpenAgain(fs::InFile& package) const;

  // After Validate: how many entries the package holds, and the names of one of them.
  size_t EntryCount() const { return entries_.size(); }
  bool EntryNames(size_t index, std::wstring& folder, std::wstring& fileName) const;

  // Walks the whole package without writing anything and says whether it can be
  // trusted; the read position afterwards is at the first entry (as after ReadTrailer).
  PackageStatus Validate(std::wstring* reason = nullptr);
  // After a Validate that found the package at `path` sound: back to its first entry, without
  // reading it again (the file stayed open, and nobody could write it meanwhile). False for
  // another path or a package not found sound.
  bool Rewind(const std::wstring& path);

 private:
  bool ReadNamesAtPosition(PackageEntryHeader& header, std::wstring& folder, std::wstring& fileName);

  fs::InFile input_;
  std::wstring path_;      // as it was opened
  uint64_t entriesEnd_ = 0;  // where the trailer starts: no entry may reach past it
  // After Validate: every entry as the check read it, and the next one to handle. Without
  // them (a package read after ReadTrailer alone) each entry is read where the file stands.
  std::vector<PackageEntryInfo> entries_;
  size_t next_ = 0;
  std::string heldBytes_;              // the data of entry heldEntry_, read by NextEntryBytes
  size_t heldEntry_ = size_t(-1);
};
