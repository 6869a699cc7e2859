// Text files: byte-order-mark detection, line reading in four encodings, text writing.
#include <algorithm>

#include "files.h"

IMPLEMENT_DYNAMIC(CDPXStdioFile, CDPXFile)

namespace {

// Large enough that a settings file takes a handful of system calls, not one per byte.
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

// Flushes bytes still in the write buffer before the handle closes; a failure there goes
// unreported.
CDPXStdioFile::~CDPXStdioFile() { CDPXStdioFile::Close(); }

// Clears read-ahead, pending writes and the recorded first write error, so a reused object carries
// nothing from an earlier file.
void CDPXStdioFile::ResetBuffers() {
  readBuffer_.clear();
  SetAtHand(nullptr, 0);
  writeBuffer_.clear();
  writeFailed_ = false;
  writeError_ = ERROR_SUCCESS;
}

// Only the first failure's error code is kept; later failures leave it as it is.
void CDPXStdioFile::WriteFailed() {
  if (!writeFailed_) writeError_ = GetLastError();
  writeFailed_ = true;
}

void CDPXStdioFile::Close() {
  // Pending bytes must go out through the handle before it closes.
  if (isOpen) Flush();
  CDPXFile::Close();
  ResetBuffers();
}

bool CDPXStdioFile::OpenForRead(const wchar_t* filePath, unsigned flags) {
  ResetBuffers();
  if (!Open(filePath, flags)) return false;
  unsigned char start[kTextMarkProbe];
  size_t got = 0;
  while (got < kTextMarkProbe && NextByte(start[got])) ++got;
  size_t markLength = 0;
  encoding = DetectTextEncoding(start, got, markLength);
  // The seek drops the read-ahead, so reading restarts just past the mark; if it fails, the file
  // is closed and the open fails.
  if (Succeeds([&] { Seek(LONGLONG(markLength), begin); })) return true;
  Close();
  return false;
}

bool CDPXStdioFile::OpenForWrite(const wchar_t* filePath, int requested, unsigned flags) {
  ResetBuffers();
  if (!OpenCreate(filePath, flags)) return false;
  // A number outside the known encodings falls back to ANSI.
  if (requested < EncodingUtf8 || requested > EncodingUtf16BE) requested = EncodingAnsi;
  const std::string mark = TextMark(TextEncoding(requested));
  // The mark reaches the disk with the first flush, ahead of the text.
  if (!mark.empty()) Buffer(mark.data(), mark.size());
  encoding = TextEncoding(requested);
  return true;
}

bool CDPXStdioFile::Refill() {
  if (!isOpen) return false;
  // Pending writes go out first, so the read starts where they end.
  if (!writeBuffer_.empty() && !Flush()) return false;
  readBuffer_.resize(kBufferSize);
  UINT got = 0;
  // A read that fails ends the bytes, as the end of the file does.
  Succeeds([&] { got = CFile::Read(&readBuffer_[0], UINT(kBufferSize)); });
  readBuffer_.resize(got);
  SetAtHand(reinterpret_cast<const unsigned char*>(readBuffer_.data()), got);
  // False at the end of the file or on a failed read.
  return got != 0;
}

bool CDPXStdioFile::ReadString(std::wstring& text) {
  text.clear();
  if (!isOpen) return false;
  return ReadTextLine(*this, encoding, text);
}

bool CDPXStdioFile::WriteString(const wchar_t* line) {
  if (!isOpen) return false;
  // A null line writes a line break; an empty one writes nothing.
  if (!line) line = L"\r\n";
  if (!*line) return true;
  // Encoded onto the end of the write buffer, which goes to the file in blocks.
  const size_t before = writeBuffer_.size();
  if (!EncodeText(line, encoding, writeBuffer_)) return false;
  // On failure the just-encoded bytes are taken back, leaving the buffer as before.
  if (!Succeeds([this] { DropReadAhead(); })) {
    writeBuffer_.resize(before);
    WriteFailed();
    return false;
  }
  // Writes reach the file only once the buffer holds kBufferSize bytes.
  return writeBuffer_.size() < kBufferSize || Flush();
}

// Bytes read ahead but not consumed are given back to the file before anything else
// moves its position.
void CDPXStdioFile::DropReadAhead() {
  size_t unread = AtHand();
  readBuffer_.clear();
  SetAtHand(nullptr, 0);
  // Moves the file back by the unread count so its position is the one callers see.
  if (unread) CFile::Seek(-LONGLONG(unread), current);
}

void CDPXStdioFile::Buffer(const void* data, size_t length) {
  DropReadAhead();
  writeBuffer_.append(static_cast<const char*>(data), length);
  // Write and WriteByte return nothing, so a failed flush here throws instead.
  if (writeBuffer_.size() >= kBufferSize && !Flush())
    CFileException::ThrowOsError(writeError_ != ERROR_SUCCESS ? writeError_ : ERROR_WRITE_FAULT, GetFilePath());
}

bool CDPXStdioFile::Flush() {
  if (!writeBuffer_.empty()) {
    if (!IsOpen()) {
      SetLastError(ERROR_INVALID_HANDLE);
      WriteFailed();
    } else if (!Succeeds([this] { CFile::Write(writeBuffer_.data(), UINT(writeBuffer_.size())); })) {
      WriteFailed();
    }
    // Emptied either way; it keeps its room for the bytes that follow.
    writeBuffer_.clear();
  }
  // Failure sticks: once one write failed, every later Flush is false and sets the first error
  // again.
  if (writeFailed_) SetLastError(writeError_);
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
  // Serves read-ahead first, then the file: for count 10 with 4 at hand, 4 are copied and 6 read.
  UINT taken = UINT(std::min<size_t>(count, AtHand()));
  if (taken) {
    const unsigned char* bytes;
    Peek(bytes);
    std::copy_n(bytes, taken, static_cast<unsigned char*>(buffer));
    Skip(taken);
  }
  return taken + (taken < count ? CFile::Read(static_cast<char*>(buffer) + taken, count - taken) : 0);
}

ULONGLONG CDPXStdioFile::Seek(LONGLONG offset, UINT from) {
  if (!Flush()) CFileException::ThrowOsError(ERROR_WRITE_FAULT, GetFilePath());
  DropReadAhead();
  return CFile::Seek(offset, from);
}

// Read-ahead and pending writes are never both non-empty, so only one term moves the file's own
// position.
ULONGLONG CDPXStdioFile::GetPosition() const { return CFile::GetPosition() - AtHand() + writeBuffer_.size(); }

// Pending writes may lie past the file's current end, so the larger value is taken.
ULONGLONG CDPXStdioFile::GetLength() const { return std::max(CFile::GetLength(), GetPosition()); }
