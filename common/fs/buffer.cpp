// Growable byte blocks: the abstract buffer and its heap-backed implementation.
#include <climits>
#include <cstring>
#include <new>

#include "files.h"

IMPLEMENT_DYNAMIC(CDPXBuffer, CObject)
IMPLEMENT_DYNCREATE(CDPXMemBuffer, CDPXBuffer)

unsigned char* CDPXBuffer::GetPtr(unsigned offset) const {
  // Returns null for an offset at or past the end, and whenever there is no block.
  return data && offset < size ? data + offset : nullptr;
}

unsigned char* CDPXBuffer::AllocateData(unsigned newSize) { return Allocate(newSize) ? GetData() : nullptr; }

unsigned char* CDPXBuffer::Grow(unsigned bytes) {
  // A size that wraps around would shrink the block and lose its tail.
  if (bytes > UINT_MAX - size) return nullptr;
  return Resize(size + bytes) ? GetData() : nullptr;
}

// The block leaves the buffer, which forgets it; from here on the caller must free it.
unsigned char* CDPXBuffer::Detach() {
  unsigned char* block = data;
  data = nullptr;
  size = 0;
  return block;
}

CDPXMemBuffer::~CDPXMemBuffer() { CDPXMemBuffer::Free(); }

bool CDPXMemBuffer::Allocate(unsigned newSize) {
  // Any old contents are discarded first, so a zero size leaves the buffer empty and reports
  // failure.
  Free();
  if (newSize == 0) return false;
  // The empty parentheses zero-fill the block.
  data = new (std::nothrow) unsigned char[newSize]();
  if (!data) return false;
  size = newSize;
  return true;
}

bool CDPXMemBuffer::Resize(unsigned newSize) {
  if (!data) return Allocate(newSize);
  // Unlike Allocate, a failure here keeps the old block untouched.
  if (newSize == 0) return false;
  unsigned char* block = new (std::nothrow) unsigned char[newSize]();
  if (!block) return false;
  // Growing from 4 bytes to 10 keeps the 4 bytes and zero-fills the other 6; shrinking keeps only
  // the head.
  std::memcpy(block, data, newSize < size ? newSize : size);
  delete[] data;
  data = block;
  size = newSize;
  return true;
}

void CDPXMemBuffer::Free() {
  delete[] data;
  data = nullptr;
  size = 0;
}
