// Copying a run of bytes between open files in fixed-size pieces, so that a large file
// never has to fit in memory.
#pragma once
#include <cstdint>
#include <functional>

#include "file.h"

// Copies `count` bytes from the current position of `from` to that of `to`. False when
// `from` cannot be read or ends early, or `to` cannot be written; GetLastError() says which.
bool CopyFileBytes(CFile& from, CFile& to, uint64_t count);

// Reads `count` bytes from the current position of `from`, handing them to `consume` in the same
// pieces. False when `from` cannot be read or ends early (GetLastError() says which) or `consume`
// returns false.
bool ReadFileBytes(CFile& from, uint64_t count, const std::function<bool(const char* data, size_t size)>& consume);

// Whether the next `count` bytes of `a` and `b` are the same, read in the same pieces. The
// positions of both move on by what was read.
bool SameFileBytes(CFile& a, CFile& b, uint64_t count);
