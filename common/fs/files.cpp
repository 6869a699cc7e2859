// The library's failure signal and its file class, which remembers what it opened.
#include "files.h"

IMPLEMENT_DYNAMIC(CDPXException, CException)
IMPLEMENT_DYNAMIC(CDPXFile, CFile)

bool CDPXException::GetErrorText(int, std::wstring& text) const {
  text = message;
  return true;
}

void ThrowCDPXException() { throw new CDPXException; }

CDPXFile::~CDPXFile() { CDPXFile::Close(); }

// A failed open, with or without the create flag, leaves whatever is at path alone:
// deleting it would lose a file that someone else holds open or that is read-only.
bool CDPXFile::Open(const wchar_t* filePath, unsigned flags) {
  Close();
  if (!filePath || !CFile::Open(filePath, flags, nullptr)) {
    Close();
    return false;
  }
  isOpen = true;
  path = filePath;
  openFlags = flags;
  return true;
}

bool CDPXFile::OpenCreate(const wchar_t* filePath, unsigned flags) {
  return Open(filePath, flags | modeCreate);
}

void CDPXFile::Close() {
  // A failed close abandons the handle all the same.
  if (IsOpen()) Succeeds([this] { CFile::Close(); });
  isOpen = false;
  path.clear();
  openFlags = 0;
}

bool CDPXFile::ReadByte(unsigned char& byte) {
  return isOpen && Succeeds([&] { return CFile::Read(&byte, 1) == 1; });
}

void CDPXFile::WriteByte(unsigned char byte) {
  if (!isOpen) ThrowCDPXException();
  CFile::Write(&byte, 1);
}

void CDPXFile::Write(const void* data, unsigned length) {
  if (!isOpen || !data || length == 0) ThrowCDPXException();
  CFile::Write(data, length);
}
