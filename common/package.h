// The settings package: files stored back to back, found from the end of the file
// by a fixed-size trailer, so that any prefix (the import tool itself) may precede it.
// The layout and the checks on its bytes are in packageformat.h, the walk over them in
// packagewalk.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file.h"
#include "packageformat.h"
#include "packagewalk.h"

class CPackageWriter {
 public:
  CPackageWriter();
  ~CPackageWriter();
  CPackageWriter(const CPackageWriter&) = delete;
  CPackageWriter& operator=(const CPackageWriter&) = delete;

  void Reset();
  // A self-running package starts with "cfgunpack.dll" from the running program's folder.
  // The prefix is only read, and other readers may hold it meanwhile.
  bool Create(const std::wstring& outputPath, bool selfRunning);
  // Creates the output with a copy of the file at prefixPath in front (empty: no prefix).
  bool CreateWithPrefix(const std::wstring& outputPath, const std::wstring& prefixPath);
  // False (and nothing written) for a source that cannot be opened exclusively or read
  // whole, an entry a reader would refuse, or a package that would outgrow 32-bit sizes.
  bool AddFile(const std::wstring& sourcePath, const std::wstring& fileName, const std::wstring& folder);
  // As AddFile, but the source is opened for reading only and other readers may keep it
  // open: for files the caller must not change, such as an installation's own. A source
  // that another program holds for writing, or without sharing, is not stored.
  bool AddFileForReading(const std::wstring& sourcePath, const std::wstring& fileName,
                         const std::wstring& folder);
  // False (and nothing written) for a model key longer than 7 characters.
  bool WriteTrailer(const std::wstring& modelKey, int32_t version);
  const PackageTrailer& Trailer() const { return trailer_; }

 private:
  bool AddSource(const std::wstring& sourcePath, unsigned openFlags, const std::wstring& fileName,
                 const std::wstring& folder);

  PackageTrailer trailer_;
  CFile output_;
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
  // False (and nothing written) for an entry that runs past the package or names an
  // unsafe place; false also when the file cannot be written completely.
  bool ExtractEntry(std::wstring& destinationFolder);
  void SkipEntry();
  // After Validate: whether the next entry's data are exactly the bytes of the file at
  // `path` (whose size the caller has compared already). Reads both; the entry stays next.
  bool NextEntryEquals(const std::wstring& path);

  // Walks the whole package without writing anything and says whether it can be
  // trusted; the read position afterwards is at the first entry (as after ReadTrailer).
  PackageStatus Validate(std::wstring* reason = nullptr);

 private:
  bool ReadNamesAtPosition(PackageEntryHeader& header, std::wstring& folder, std::wstring& fileName);

  PackageTrailer trailer_;
  CFile input_;
  uint64_t entriesEnd_ = 0;  // where the trailer starts: no entry may reach past it
  // After Validate: every entry as the check read it, and the next one to handle. Without
  // them (a package read after ReadTrailer alone) each entry is read where the file stands.
  std::vector<PackageEntryInfo> entries_;
  size_t next_ = 0;
  std::wstring lastFolder_;  // the last folder an entry was extracted into, known to exist
};
