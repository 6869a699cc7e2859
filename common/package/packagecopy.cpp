// A package's bytes in open files, in pieces of one size.
#include "packagecopy.h"

#include <cstring>
#include <vector>

namespace {

// Reads `count` bytes from `from` in pieces, handing each to `consume`.
template <typename Consume>
bool ForEachPiece(fs::InFile& from, uint64_t count, std::vector<char>& chunk, Consume consume) {
  // Each round reads the smaller of what remains and kPackagePieceSize. A count of 0 reads nothing
  // and succeeds. The first failure of the read or of consume stops the loop.
  while (count > 0) {
    const size_t piece = size_t(count < kPackagePieceSize ? count : kPackagePieceSize);
    if (!from.ReadFull(chunk.data(), piece)) return false;
    if (!consume(chunk.data(), piece)) return false;
    count -= piece;
  }
  return true;
}

// The buffer is no bigger than the count, so a small copy does not allocate a whole piece; a count
// of 0 gives an empty buffer.
std::vector<char> ChunkFor(uint64_t count) {
  return std::vector<char>(count < kPackagePieceSize ? size_t(count) : kPackagePieceSize);
}

}  // namespace

bool CopyFileBytes(fs::InFile& from, fs::OutFile& to, uint64_t count) {
  std::vector<char> chunk = ChunkFor(count);
  return ForEachPiece(from, count, chunk,
                      [&](const char* data, size_t size) { return to.Write(data, size); });
}

bool ReadFileBytes(fs::InFile& from, uint64_t count,
                   const std::function<bool(const char* data, size_t size)>& consume) {
  std::vector<char> chunk = ChunkFor(count);
  return ForEachPiece(from, count, chunk, consume);
}

bool SameFileBytes(fs::InFile& a, fs::InFile& b, uint64_t count) {
  // Both files are read in step, piece by piece; the first difference or short read stops both
  // partway.
  std::vector<char> x = ChunkFor(count), y(x.size());
  return ForEachPiece(a, count, x, [&](const char* data, size_t size) {
    return b.ReadFull(y.data(), size) && std::memcmp(data, y.data(), size) == 0;
  });
}

bool CFilePackageBytes::Refused() {
  // The first error is kept. When the platform reports none, ERROR_READ_FAULT is used, so a
  // refusal always leaves a non-zero error.
  if (error_ == 0) error_ = GetLastError();
  if (error_ == 0) error_ = ERROR_READ_FAULT;
  return false;
}

uint64_t CFilePackageBytes::Length() {
  uint64_t length = 0;
  // A size that cannot be had gives 0, with the error recorded.
  if (!file_.Size(length)) Refused();
  return length;
}

bool CFilePackageBytes::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (!file_.Seek(offset)) return Refused();
  size_t got = 0;
  if (!file_.Read(buffer, count, got)) return Refused();
  // False when fewer bytes came back than were asked for, as at the end of the file.
  return got == count;
}
