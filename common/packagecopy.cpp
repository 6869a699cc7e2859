// Chunked copying between open files.
#include "packagecopy.h"

#include <vector>

namespace {

constexpr uint32_t kChunkSize = 64 * 1024;

}  // namespace

bool CopyFileBytes(CFile& from, CFile& to, uint64_t count) {
  // The buffer is never larger than the copy. A count of 0 makes it empty and returns true at
  // once; a short read returns false.
  std::vector<uint8_t> chunk(count < kChunkSize ? size_t(count) : kChunkSize);
  return Succeeds([&] {
    while (count > 0) {
      UINT piece = UINT(count < kChunkSize ? count : kChunkSize);
      if (from.Read(chunk.data(), piece) != piece) return false;
      to.Write(chunk.data(), piece);
      count -= piece;
    }
    return true;
  });
}
