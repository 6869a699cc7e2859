// The framework's file over Win32.
#include "file.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

CFile::~CFile() { Abort(); }

bool CFile::Open(const wchar_t* path, unsigned flags, CFileException* error) {
  // A reopened object first drops its previous handle, without raising anything.
  Abort();
  if (!path) {
    if (error) *error = CFileException(ERROR_INVALID_PARAMETER, L"");
    return false;
  }
  DWORD access = 0;
  // Access comes from the low two bits. modeRead (0) and modeWrite (1) map directly; any other
  // value, modeReadWrite included, gives read and write.
  switch (flags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD share = 0;
  // Sharing comes from bits 0x70. shareExclusive and no share flag alike share nothing.
  switch (flags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
  }
  DWORD disposition = OPEN_EXISTING;
  if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  // Checked after modeCreate, so it wins: with both flags, an existing file fails the open.
  if (flags & modeCreateNew) disposition = CREATE_NEW;
  HANDLE h = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The error is copied into the caller's object; nothing is thrown.
    if (error) *error = CFileException(GetLastError(), path);
    return false;
  }
  handle_ = h;
  filePath_ = path;
  return true;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, count, &got, nullptr)) CFileException::ThrowOsError(GetLastError(), filePath_);
  return got;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD put = 0;
  if (!WriteFile(handle_, buffer, count, &put, nullptr)) CFileException::ThrowOsError(GetLastError(), filePath_);
  // A short write without a platform error is reported as a full disk.
  if (put != count) CFileException::ThrowOsError(ERROR_DISK_FULL, filePath_);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  LARGE_INTEGER dist, pos;
  dist.QuadPart = offset;
  // Any value of from other than begin and current seeks from the end.
  DWORD method = from == begin ? FILE_BEGIN : from == current ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handle_, dist, &pos, method)) CFileException::ThrowOsError(GetLastError(), filePath_);
  return ULONGLONG(pos.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) CFileException::ThrowOsError(GetLastError(), filePath_);
  return ULONGLONG(size.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER zero{}, pos;
  if (!SetFilePointerEx(handle_, zero, &pos, FILE_CURRENT)) CFileException::ThrowOsError(GetLastError(), filePath_);
  return ULONGLONG(pos.QuadPart);
}

void CFile::Close() {
  if (!IsOpen()) return;
  HANDLE h = handle_;
  // Handle and path are cleared before CloseHandle, so even a failing close leaves the object
  // closed and Abort has nothing left to close.
  handle_ = INVALID_HANDLE_VALUE;
  std::wstring path;
  path.swap(filePath_);
  if (!CloseHandle(h)) CFileException::ThrowOsError(GetLastError(), path);
}

void CFile::Attach(HANDLE handle, const std::wstring& path) {
  Abort();
  handle_ = handle;
  filePath_ = path;
}

void CFile::Abort() {
  // The close result is ignored, so Abort never raises, which lets the destructor and Open call
  // it.
  if (IsOpen()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  filePath_.clear();
}
