// The library's file classes under the names the settings files and text files are written
// with: growable byte buffers (buffer.cpp), the failure signal and CDPXFile (files.cpp), the text
// file CDPXStdioFile (stdiofile.cpp), and whole text files (textfile.cpp) written through a safe
// replacement of the target (replacefile.cpp). CDPXFile and CDPXStdioFile are thin names over the
// framework's CFile, kept for the open flags and byte operations their callers are written with;
// every other file of the programs is read and written through fs::InFile and fs::OutFile
// (fileio.h).
//
// Error style: functions and classes here report failure by their results (false, a status, an
// empty text) and let no exception of the framework out; where they call the framework's throwing
// operations, Succeeds (exception.h) turns a throw into false. Only the byte-level operations of
// the file classes throw, as the framework's file class they derive from does (CDPXException* when
// used without an open file).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "exception.h"
#include "file.h"
#include "filesystem.h"
#include "object.h"
#include "textlines.h"

class CDPXBuffer : public CObject {
  DECLARE_DYNAMIC(CDPXBuffer)
 public:
  ~CDPXBuffer() override = default;
  virtual bool Allocate(unsigned size) = 0;  // new zero-filled block
  virtual bool Resize(unsigned size) = 0;    // keeps the common prefix
  virtual void Free() = 0;
  virtual unsigned GetSize() const { return size; }
  virtual unsigned char* GetPtr(unsigned offset) const;
  virtual unsigned char* GetData() const { return data; }

  unsigned char* AllocateData(unsigned size);
  unsigned char* Grow(unsigned bytes);
  unsigned char* Detach();  // the caller takes over the block (free with delete[])

 protected:
  unsigned size = 0;
  unsigned char* data = nullptr;
};

class CDPXMemBuffer : public CDPXBuffer {
  DECLARE_DYNCREATE(CDPXMemBuffer)
 public:
  CDPXMemBuffer() = default;
  ~CDPXMemBuffer() override;
  bool Allocate(unsigned size) override;
  bool Resize(unsigned size) override;
  void Free() override;
};

// The library's bare failure signal: thrown as a heap pointer, deleted by the catcher.
class CDPXException : public CException {
  DECLARE_DYNAMIC(CDPXException)
 public:
  virtual bool GetErrorText(int ignored, std::wstring& text) const;
  std::wstring message;
  int32_t code = -1;
};

[[noreturn]] void ThrowCDPXException();

class CDPXFile : public CFile {
  DECLARE_DYNAMIC(CDPXFile)
 public:
  CDPXFile() = default;
  ~CDPXFile() override;

  // Exclusive open with the CFile flags; false on failure. A failed create-open
  // never deletes an existing file.
  bool Open(const wchar_t* path, unsigned flags);
  bool OpenCreate(const wchar_t* path, unsigned flags);
  void Close() override;  // never raises
  bool ReadByte(unsigned char& byte);
  void WriteByte(unsigned char byte);  // CDPXException* when not open
  // CDPXException* when not open, no data or 0 bytes.
  void Write(const void* data, unsigned length) override;

  bool isOpen = false;
  std::wstring path;
  unsigned openFlags = 0;
};

// Text files read and written line by line in one of four encodings. Reads and writes
// go through an in-memory buffer; the results are those of reading and writing byte by byte.
// Marks, line splitting and decoding are those of textlines.h, fed with the file's bytes.
class CDPXStdioFile : public CDPXFile, private CTextByteSource {
  DECLARE_DYNAMIC(CDPXStdioFile)
 public:
  CDPXStdioFile() = default;
  ~CDPXStdioFile() override;

  bool OpenForRead(const wchar_t* path, unsigned flags);
  bool OpenForWrite(const wchar_t* path, int encoding, unsigned flags);
  bool ReadString(std::wstring& text);
  // The file's bytes after its mark, as ReadString reads them (from the same buffer), for
  // readers that decode lines themselves.
  CTextByteSource& Bytes() { return *this; }
  // nullptr writes CR LF; an empty text writes nothing.
  bool WriteString(const wchar_t* text);
  // Writes what is buffered; false when this or any earlier write of the file failed, and
  // GetLastError() then says why the first one failed.
  bool Flush();
  void Close() override;

  // The byte-level operations honour the buffers.
  bool ReadByte(unsigned char& byte);
  void WriteByte(unsigned char byte);
  void Write(const void* data, unsigned length) override;
  UINT Read(void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;

  TextEncoding encoding = EncodingUtf8;

 private:
  bool Refill() override;
  void Buffer(const void* data, size_t length);
  void DropReadAhead();
  void ResetBuffers();
  void WriteFailed();  // notes the platform's reason for the first failed write
  std::string readBuffer_;  // the bytes at hand are its unread end
  std::string writeBuffer_;
  bool writeFailed_ = false;
  DWORD writeError_ = ERROR_SUCCESS;
};

// The whole file as one text, lines joined with CR LF.
bool ReadTextFile(const wchar_t* path, std::wstring& text);
// Writes text (CR LF as LF) as the whole file in the encoding given. The target is
// replaced only once the new contents are complete: a failed write keeps the old file.
bool WriteTextFile(const std::wstring& text, const wchar_t* path, int encoding);
// The bytes WriteTextFile writes for `text`; false where the text cannot be encoded.
bool TextFileBytes(const std::wstring& text, int encoding, std::string& bytes);
// The text ReadTextFile gives for a file that holds exactly `bytes`.
void TextOfFileBytes(const std::string& bytes, std::wstring& text);
// The text that ReadTextFile gives for a file that WriteTextFile wrote `text` into, worked
// out without a file; false where that write would fail for the text itself.
bool TextReadBack(const std::wstring& text, int encoding, std::wstring& readBack);

// Writes `bytes` as the whole file at `target` through a new file beside it that takes its place
// only once complete and on the disk (keeping the target's attributes where the platform allows):
// on any failure the target is untouched, no new file remains, and GetLastError() says why.
bool WriteFileSafely(const std::wstring& target, const std::string& bytes);
