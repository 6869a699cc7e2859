// A package's bytes in open files: runs of bytes copied, read or compared in fixed-size pieces, so
// that a large entry never has to fit in memory, and a file as the package walk's source of bytes.
#pragma once
#include <cstdint>
#include <functional>

#include "fileio.h"
#include "packagewalk.h"

// Entries move in pieces this large, and the package's digest reads it so: few reads, and a
// bounded peak of memory.
constexpr size_t kPackagePieceSize = 1 << 20;

// Copies `count` bytes from the current position of `from` to that of `to`. False when
// `from` cannot be read or ends early, or `to` cannot be written; GetLastError() says which.
bool CopyFileBytes(fs::InFile& from, fs::OutFile& to, uint64_t count);

// Reads `count` bytes from the current position of `from`, handing them to `consume` in the same
// pieces. False when `from` cannot be read or ends early (GetLastError() says which) or `consume`
// returns false.
bool ReadFileBytes(fs::InFile& from, uint64_t count,
                   const std::function<bool(const char* data, size_t size)>& consume);

// Whether the next `count` bytes of `a` and `b` are the same, read in the same pieces. The
// positions of both move on by what was read.
bool SameFileBytes(fs::InFile& a, fs::InFile& b, uint64_t count);

// An open file as the package walk reads it, by offset; each read leaves the file's position just
// after the bytes read, where extraction goes on copying. A length that cannot be had is 0; a read
// the platform refused (not one that found the file ending early) is remembered.
class CFilePackageBytes final : public CPackageBytes {
 public:
  explicit CFilePackageBytes(fs::InFile& file) : file_(file) {}
  uint64_t Length() override;
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override;
  // Whether the platform refused a step, and why (its first refusal).
  bool Failed() const { return error_ != 0; }
  unsigned long Error() const { return error_; }

 private:
  bool Refused();
  fs::InFile& file_;
  unsigned long error_ = 0;
};
