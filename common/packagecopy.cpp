// Chunked copying between open files.
#include "packagecopy.h"

#include <vector>

namespace {

constexpr uint32_t kChunkSize = 64 * 1024;

}  // namespace

bool CopyFileBytes(CFile& from, CFile& to, uint64_t count) {
  std::vector<uint8_t> chunk(count < kChunkSize ? size_t(count) : kChunkSize);
  while (count > 0) {
    UINT piece = UINT(count < kChunkSize ? count : kChunkSize);
    UINT got = 0;
    try {
      got = from.Read(chunk.data(), piece);
    } catch (CException* e) {
      e->Delete();
      return false;
    }
    if (got != piece) return false;
    to.Write(chunk.data(), piece);
    count -= piece;
  }
  return true;
}
