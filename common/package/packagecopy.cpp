// Chunked copying between open files.
#include "packagecopy.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kChunkSize = 1024 * 1024;

}  // namespace

bool CopyFileBytes(CFile& from, CFile& to, uint64_t count) {
  std::vector<uint8_t> chunk(count < kChunkSize ? size_t(count) : kChunkSize);
  return Succeeds([&] {
    while (count > 0) {
      UINT piece = UINT(count < kChunkSize ? count : kChunkSize);
      if (from.Read(chunk.data(), piece) != piece) {
        SetLastError(ERROR_HANDLE_EOF);  // the source ends early
        return false;
      }
      to.Write(chunk.data(), piece);
      count -= piece;
    }
    return true;
  });
}

bool ReadFileBytes(CFile& from, uint64_t count, const std::function<bool(const char* data, size_t size)>& consume) {
  std::vector<char> chunk(count < kChunkSize ? size_t(count) : kChunkSize);
  return Succeeds([&] {
    while (count > 0) {
      UINT piece = UINT(count < kChunkSize ? count : kChunkSize);
      if (from.Read(chunk.data(), piece) != piece) {
        SetLastError(ERROR_HANDLE_EOF);  // the source ends early
        return false;
      }
      if (!consume(chunk.data(), piece)) return false;
      count -= piece;
    }
    return true;
  });
}

bool SameFileBytes(CFile& a, CFile& b, uint64_t count) {
  std::vector<uint8_t> x(count < kChunkSize ? size_t(count) : kChunkSize), y(x.size());
  return Succeeds([&] {
    while (count > 0) {
      UINT piece = UINT(count < kChunkSize ? count : kChunkSize);
      if (a.Read(x.data(), piece) != piece || b.Read(y.data(), piece) != piece) return false;
      if (std::memcmp(x.data(), y.data(), piece) != 0) return false;
      count -= piece;
    }
    return true;
  });
}
