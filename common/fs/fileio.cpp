// Files over handles: opening, reading, writing, positions and lengths, each a result and the
// platform's reason.
#include "fileio.h"

namespace fs {

namespace {

// The most the platform takes in one request.
constexpr size_t kMostPerCall = size_t(1) << 30;

}  // namespace

// Reset closes whatever was open before the new handle is taken, so a failed open leaves the file
// closed rather than on its old handle.
bool File::OpenAs(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  handle_.Reset(CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
  return handle_.IsValid();
}

// Release gives the handle up before CloseHandle runs, so the file counts as closed even when
// closing fails; with nothing open this is a success.
bool File::Close() { return !handle_.IsValid() || CloseHandle(handle_.Release()) != 0; }

bool File::Size(uint64_t& size) const {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle_.Get(), &length)) return false;
  size = uint64_t(length.QuadPart);
  return true;
}

bool File::Information(BY_HANDLE_FILE_INFORMATION& information) const {
  return GetFileInformationByHandle(handle_.Get(), &information) != 0;
}

// Moving by zero from the current place reports the position without changing it.
bool File::Position(uint64_t& position) const {
  LARGE_INTEGER zero{}, at;
  if (!SetFilePointerEx(handle_.Get(), zero, &at, FILE_CURRENT)) return false;
  position = uint64_t(at.QuadPart);
  return true;
}

bool File::Seek(uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(position);
  return SetFilePointerEx(handle_.Get(), to, nullptr, FILE_BEGIN) != 0;
}

bool File::Flush() { return FlushFileBuffers(handle_.Get()) != 0; }

bool InFile::Open(const std::wstring& path, DWORD share, DWORD flags) {
  return OpenAs(path, GENERIC_READ, share, OPEN_EXISTING, flags);
}

bool InFile::Read(void* data, size_t size, size_t& got) {
  got = 0;
  if (size == 0) return true;
  DWORD read = 0;
  // One request asks for at most 1 GiB because the count is a DWORD: a 3 GiB size reads at most 1
  // GiB here, and ReadFull loops for the rest.
  if (!ReadFile(Handle(), data, DWORD(size < kMostPerCall ? size : kMostPerCall), &read, nullptr))
    return false;
  got = read;
  return true;
}

bool InFile::ReadFull(void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    size_t got = 0;
    if (!Read(bytes, size, got)) return false;
    // A successful read of zero bytes while bytes are still wanted means the file ended early.
    if (got == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    bytes += got;
    size -= got;
  }
  return true;
}

bool InFile::ReadAt(uint64_t offset, void* data, size_t size) { return Seek(offset) && ReadFull(data, size); }

bool InFile::ReadWhole(std::string& bytes, uint64_t most) {
  bytes.clear();
  uint64_t size = 0;
  if (!Size(size)) return false;
  // Checked before resizing, so an oversized file allocates nothing, and under the default limit
  // the size_t cast below keeps every bit.
  if (size > most) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  bytes.resize(size_t(size));
  return ReadFull(&bytes[0], bytes.size());
}

bool OutFile::Create(const std::wstring& path, DWORD disposition, DWORD share) {
  return OpenAs(path, GENERIC_WRITE, share, disposition);
}

bool OutFile::Write(const void* data, size_t size) { return WriteAll(Handle(), data, size); }

// SetEndOfFile cuts at the current position, so the seek must come first.
bool OutFile::TruncateAt(uint64_t position) { return Seek(position) && SetEndOfFile(Handle()); }

bool OutFile::DeleteOnClose(bool remove) {
  FILE_DISPOSITION_INFO disposition{BOOLEAN(remove)};
  return SetFileInformationByHandle(Handle(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool WriteAll(HANDLE file, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD piece = DWORD(size < kMostPerCall ? size : kMostPerCall);
    DWORD written = 0;
    if (!WriteFile(file, bytes, piece, &written, nullptr)) return false;
    // A short write is reported as a full disk; 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
    if (written != piece) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

}  // namespace fs
