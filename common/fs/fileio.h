// Files over handles: the input and output file types through which every layer above the framework
// reads and writes a file's bytes.
//
// Errors: nothing here throws. Every operation returns whether it worked (or a count) and leaves the
// platform's reason in GetLastError(). A read that finds the file ending early says ERROR_HANDLE_EOF,
// a write that stops short ERROR_DISK_FULL.
//
// Paths go to the platform as they are given: where a name may end in a dot or a space, the caller
// hands over fs::ForPlatform(path) (filesystem.h), as the other operations of the layer do.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "handle.h"

namespace fs {

// What the two file types share: the handle, its position and length, and closing it.
class File {
 public:
  File() = default;
  File(File&& other) noexcept { handle_.Reset(other.handle_.Release()); }
  File& operator=(File&& other) noexcept {
    if (this != &other) handle_.Reset(other.handle_.Release());
    return *this;
  }

  // Opens `path` on the platform's terms: the access wanted, what others may do meanwhile, what to
  // do when something is or is not at the path, and the flags (FILE_FLAG_OPEN_REPARSE_POINT, ...).
  // Closes what was open first.
  bool OpenAs(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL);
  // Takes over a handle opened elsewhere (closing what was open); gives it up again.
  void Attach(HANDLE handle) { handle_.Reset(handle); }
  HANDLE Detach() { return handle_.Release(); }
  // Closed afterwards either way.
  bool Close();

  bool IsOpen() const { return handle_.IsValid(); }
  // For the few platform calls that need the handle itself.
  HANDLE Handle() const { return handle_.Get(); }

  bool Size(uint64_t& size) const;
  // What the platform says of the open file: attributes, times, size, names (hard links), identity.
  bool Information(BY_HANDLE_FILE_INFORMATION& information) const;
  bool Position(uint64_t& position) const;
  // To `position` bytes from the start.
  bool Seek(uint64_t position);
  // Waits until what was written is on the disk.
  bool Flush();

 private:
  CScopedHandle handle_;
};

class InFile : public File {
 public:
  // Opens an existing file for reading. Others may read it meanwhile but not change it, unless
  // `share` says otherwise.
  bool Open(const std::wstring& path, DWORD share = FILE_SHARE_READ, DWORD flags = FILE_ATTRIBUTE_NORMAL);
  // Up to `size` bytes in one request of the platform; `got` says how many (0 at the end).
  bool Read(void* data, size_t size, size_t& got);
  // Exactly `size` bytes: false when the file ends first (ERROR_HANDLE_EOF).
  bool ReadFull(void* data, size_t size);
  // Exactly `size` bytes from `offset`; the position is just after them afterwards.
  bool ReadAt(uint64_t offset, void* data, size_t size);
  // The whole file, read from where it stands (its start, once opened); false for a file longer
  // than `most` bytes.
  bool ReadWhole(std::string& bytes, uint64_t most = 0x7fffffff);
};

class OutFile : public File {
 public:
  // Opens for writing with the platform's disposition (CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS,
  // TRUNCATE_EXISTING, OPEN_EXISTING); `share` 0 keeps the file to this program.
  bool Create(const std::wstring& path, DWORD disposition, DWORD share = 0);
  // All of `size` bytes, or false.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  // Cuts the file at `position`, which is also where the next write goes.
  bool TruncateAt(uint64_t position);
  // The file goes when its last handle closes (opened with DELETE access); false takes that back.
  bool DeleteOnClose(bool remove = true);
};

// Writes all of `size` bytes to a handle this program does not own (a standard output, say).
bool WriteAll(HANDLE file, const void* data, size_t size);

}  // namespace fs
