// Text files: byte-order-mark detection, line reading in four encodings, text writing.
#include <algorithm>

#include "files.h"
#include "paths.h"

IMPLEMENT_DYNAMIC(CDPXStdioFile, CDPXFile)

namespace {

// Large enough that a settings file takes a handful of system calls, not one per byte.
constexpr size_t kBufferSize = 64 * 1024;

const unsigned char kMarkUtf8[] = {0xEF, 0xBB, 0xBF};
const unsigned char kMarkUtf16LE[] = {0xFF, 0xFE};
const unsigned char kMarkUtf16BE[] = {0xFE, 0xFF};

}  // namespace

// Closing here flushes any buffered writes before the file goes away.
CDPXStdioFile::~CDPXStdioFile() { CDPXStdioFile::Close(); }

void CDPXStdioFile::ResetBuffers() {
  readBuffer_.clear();
  readPos_ = 0;
  writeBuffer_.clear();
  writeFailed_ = false;
}

void CDPXStdioFile::Close() {
  // Pending writes must reach the file before the handle closes; a failed flush is not reported
  // from here.
  if (isOpen) Flush();
  CDPXFile::Close();
  // Buffers are reset after closing, so a reopened file starts with no read-ahead, no pending
  // bytes and no failure flag.
  ResetBuffers();
}

bool CDPXStdioFile::OpenForRead(const wchar_t* filePath, unsigned flags) {
  ResetBuffers();
  if (!Open(filePath, flags)) return false;
  // A short file reads as zero bytes where the mark would be.
  unsigned char mark[3] = {0, 0, 0};
  // These reads go through the read-ahead buffer. For a file holding "A\n" the mark is 'A', '\n',
  // 0, which gives ANSI with start 0.
  for (unsigned char& byte : mark)
    if (!NextByte(byte)) byte = 0;
  int start = 0;
  if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    encoding = EncodingUtf8;
    start = 3;
  } else if (mark[0] == 0xFF && mark[1] == 0xFE) {
    encoding = EncodingUtf16LE;
    start = 2;
  } else if (mark[0] == 0xFE && mark[1] == 0xFF) {
    encoding = EncodingUtf16BE;
    start = 2;
  } else {
    encoding = EncodingAnsi;
  }
  try {
    // Seek drops the read-ahead and sets the position just after the mark, so the first line
    // starts at the text. If seeking fails, the file is closed.
    Seek(start, begin);
  } catch (CException* e) {
    e->Delete();
    Close();
    return false;
  }
  return true;
}

bool CDPXStdioFile::OpenForWrite(const wchar_t* filePath, int requested, unsigned flags) {
  ResetBuffers();
  if (!OpenCreate(filePath, flags)) return false;
  // The mark is buffered as the first bytes written. Any other requested value writes no mark and
  // is treated as ANSI.
  switch (requested) {
    case EncodingUtf8:
      Buffer(kMarkUtf8, sizeof kMarkUtf8);
      break;
    case EncodingUtf16LE:
      Buffer(kMarkUtf16LE, sizeof kMarkUtf16LE);
      break;
    case EncodingUtf16BE:
      Buffer(kMarkUtf16BE, sizeof kMarkUtf16BE);
      break;
    default:
      requested = EncodingAnsi;
      break;
  }
  encoding = TextEncoding(requested);
  return true;
}

bool CDPXStdioFile::NextByte(unsigned char& byte) {
  if (!isOpen) return false;
  if (readPos_ >= readBuffer_.size()) {
    // Pending writes are flushed before refilling, so the refill reads from after them.
    if (!writeBuffer_.empty() && !Flush()) return false;
    readBuffer_.resize(kBufferSize);
    readPos_ = 0;
    UINT got = 0;
    try {
      // A read that throws counts as zero bytes and ends the line reading as end of file.
      got = CFile::Read(&readBuffer_[0], UINT(kBufferSize));
    } catch (CException* e) {
      e->Delete();
    }
    readBuffer_.resize(got);
    if (got == 0) return false;
  }
  byte = static_cast<unsigned char>(readBuffer_[readPos_++]);
  return true;
}

bool CDPXStdioFile::ReadString(std::wstring& text) {
  text.clear();
  if (!isOpen) return false;
  if (encoding == EncodingUtf16LE || encoding == EncodingUtf16BE) return ReadUnitsLine(text);
  return ReadBytesLine(text);
}

bool CDPXStdioFile::ReadUnitsLine(std::wstring& text) {
  bool any = false, sawLF = false;
  unsigned char first, second;
  // A trailing odd byte is dropped. If it is all that is left, no line is returned.
  while (NextByte(first) && NextByte(second)) {
    any = true;
    wchar_t unit =
        encoding == EncodingUtf16LE ? wchar_t(first | (second << 8)) : wchar_t((first << 8) | second);
    if (unit == L'\n') {
      sawLF = true;
      break;
    }
    text += unit;
  }
  if (!any) return false;
  // Only a CR before the LF is removed; a last line ending in CR without LF keeps it.
  if (sawLF && !text.empty() && text.back() == L'\r') text.pop_back();
  // The line is a zero-ended text: a U+0000 unit ends it, as a zero byte ends a byte line.
  size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return true;
}

bool CDPXStdioFile::ReadBytesLine(std::wstring& text) {
  std::string bytes;
  bool any = false, sawLF = false;
  unsigned char byte;
  while (NextByte(byte)) {
    any = true;
    if (byte == '\n') {
      sawLF = true;
      break;
    }
    bytes += char(byte);
  }
  if (!any) return false;
  if (sawLF && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  // An empty line succeeds with empty text without conversion.
  if (bytes.empty()) return true;
  return MultiByteToText(bytes.c_str(), text, encoding == EncodingUtf8 ? CP_UTF8 : CP_ACP);
}

bool CDPXStdioFile::WriteString(const wchar_t* line) {
  if (!isOpen) return false;
  // A null line writes a line break; an empty text writes nothing.
  if (!line) line = L"\r\n";
  if (!*line) return true;
  try {
    if (encoding == EncodingUtf16LE || encoding == EncodingUtf16BE) {
      std::wstring units(line);
      if (encoding == EncodingUtf16BE)
        for (wchar_t& unit : units) unit = wchar_t(((unit & 0xFF) << 8) | ((unit >> 8) & 0xFF));
      Buffer(units.data(), units.size() * sizeof(wchar_t));
    } else {
      // Files without a mark are written as UTF-8 too, though they are read as ANSI.
      std::string bytes;
      if (!TextToMultiByte(line, bytes, CP_UTF8)) return false;
      Buffer(bytes.data(), bytes.size());
    }
  } catch (CException* e) {
    e->Delete();
    writeFailed_ = true;
    return false;
  }
  return true;
}

// Bytes read ahead but not consumed are given back to the file before anything else
// moves its position.
void CDPXStdioFile::DropReadAhead() {
  size_t unread = readBuffer_.size() - readPos_;
  readBuffer_.clear();
  readPos_ = 0;
  // The file has been read past what was consumed. Seeking back by the unread bytes, e.g. 70 of
  // 100 read ahead, puts it where the caller's reads stopped.
  if (unread) CFile::Seek(-LONGLONG(unread), current);
}

void CDPXStdioFile::Buffer(const void* data, size_t length) {
  DropReadAhead();
  writeBuffer_.append(static_cast<const char*>(data), length);
  // Once 64 KiB are pending they are written, and a failure is thrown to the caller.
  if (writeBuffer_.size() >= kBufferSize && !Flush())
    CFileException::ThrowOsError(ERROR_WRITE_FAULT, GetFilePath());
}

bool CDPXStdioFile::Flush() {
  if (!writeBuffer_.empty()) {
    std::string pending;
    // The buffer is emptied before writing, so a failed block is not retried. writeFailed_ stays
    // set until ResetBuffers, and each later Flush returns false.
    pending.swap(writeBuffer_);
    try {
      if (!IsOpen()) ThrowCDPXException();
      CFile::Write(pending.data(), UINT(pending.size()));
    } catch (CException* e) {
      e->Delete();
      writeFailed_ = true;
    }
  }
  return !writeFailed_;
}

bool CDPXStdioFile::ReadByte(unsigned char& byte) { return NextByte(byte); }

void CDPXStdioFile::WriteByte(unsigned char byte) {
  if (!isOpen) ThrowCDPXException();
  Buffer(&byte, 1);
}

void CDPXStdioFile::Write(const void* data, unsigned length) {
  if (!isOpen || !data || length == 0) ThrowCDPXException();
  Buffer(data, length);
}

UINT CDPXStdioFile::Read(void* buffer, UINT count) {
  if (!Flush()) CFileException::ThrowOsError(ERROR_WRITE_FAULT, GetFilePath());
  // Unconsumed read-ahead is served first; only the rest is read from the file directly.
  UINT taken = UINT(std::min<size_t>(count, readBuffer_.size() - readPos_));
  std::copy_n(readBuffer_.data() + readPos_, taken, static_cast<char*>(buffer));
  readPos_ += taken;
  return taken + (taken < count ? CFile::Read(static_cast<char*>(buffer) + taken, count - taken) : 0);
}

ULONGLONG CDPXStdioFile::Seek(LONGLONG offset, UINT from) {
  if (!Flush()) CFileException::ThrowOsError(ERROR_WRITE_FAULT, GetFilePath());
  DropReadAhead();
  return CFile::Seek(offset, from);
}

ULONGLONG CDPXStdioFile::GetPosition() const {
  // The file position is ahead of the unconsumed read-ahead and behind the pending writes.
  // Example: 4096 bytes read ahead with 100 consumed gives 4096 - 3996 = 100.
  return CFile::GetPosition() - (readBuffer_.size() - readPos_) + writeBuffer_.size();
}

// Pending writes past the end already count in the length.
ULONGLONG CDPXStdioFile::GetLength() const { return std::max(CFile::GetLength(), GetPosition()); }
