// Writes a settings package (package.h): an optional prefix, the entries, the trailer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fileio.h"
#include "packageformat.h"

// Every operation reports failure by its result and throws nothing; a failed AddFile or
// WriteTrailer leaves the output as it was before the call.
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
  // Writes into a new, empty file the caller holds open (the new contents of a pending file):
  // the writer uses a handle of its own to it, and never deletes it.
  bool CreateIn(HANDLE output, const std::wstring& outputPath, bool selfRunning);
  // False (and nothing written) for a source that cannot be opened exclusively or read
  // whole, an entry a reader would refuse, a package that would outgrow 32-bit sizes, or
  // an output that cannot be written.
  bool AddFile(const std::wstring& sourcePath, const std::wstring& fileName, const std::wstring& folder);
  // As AddFile, but the source is opened for reading only and other readers may keep it
  // open: for files the caller must not change, such as an installation's own. A source
  // that another program holds for writing, or without sharing, is not stored.
  bool AddFileForReading(const std::wstring& sourcePath, const std::wstring& fileName,
                         const std::wstring& folder);
  // An entry holding `bytes`, made by the caller in memory; false as for AddFile.
  bool AddData(const std::string& bytes, const std::wstring& fileName, const std::wstring& folder);
  // False (and nothing written) for a model key longer than 7 characters, or an output
  // that cannot be written.
  bool WriteTrailer(const std::wstring& modelKey, int32_t version);
  const PackageTrailer& Trailer() const { return trailer_; }

 private:
  bool Begin(const std::wstring& outputPath, const std::wstring& prefixPath, HANDLE openOutput);
  bool AddSource(const std::wstring& sourcePath, DWORD access, DWORD share, const std::wstring& fileName,
                 const std::wstring& folder);
  // The entry's header and names, then `length` bytes from writeData.
  bool AddEntry(const std::wstring& fileName, const std::wstring& folder, uint64_t length,
                const std::function<bool()>& writeData);

  PackageTrailer trailer_;
  fs::OutFile output_;
};
