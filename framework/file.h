// The framework's file over Win32, with the open flags and the throwing byte operations of the
// classic framework: the base of the library's own file classes (files.h). Everything above the
// framework reads and writes files' bytes through fs::InFile and fs::OutFile (fileio.h) instead.
#pragma once
#include <windows.h>

#include <string>

#include "exception.h"
#include "object.h"

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,  // also what "no share flag" means
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,  // create; truncate an existing file
    modeNoTruncate = 0x2000,
    modeCreateNew = 0x4000,  // create; fail when anything is at the path, a dangling link too
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens path; false (and the platform error in `error` when given) on failure.
  virtual bool Open(const wchar_t* path, unsigned flags, CFileException* error = nullptr);
  // Takes over a handle opened elsewhere (closing what was open).
  void Attach(HANDLE handle, const std::wstring& path);
  // The following raise CFileException* on platform errors.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual void Close();
  // Closes without raising anything.
  virtual void Abort();

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE GetHandle() const { return handle_; }
  const std::wstring& GetFilePath() const { return filePath_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring filePath_;
};
