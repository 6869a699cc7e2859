// The bytes of text files: byte-order marks, splitting into lines and decoding them in
// four encodings, and encoding texts for writing. Only bytes in, texts out: the text file
// class feeds it from disk, and anything holding a file's bytes in memory may feed it too.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

enum TextEncoding { EncodingAnsi = 0, EncodingUtf8 = 1, EncodingUtf16LE = 2, EncodingUtf16BE = 3 };

// How many bytes of a file's start decide its encoding.
constexpr size_t kTextMarkProbe = 3;

// The encoding that a file's first bytes announce, and the length of that mark (0 for
// none: ANSI). `size` may be anything; a file shorter than the probe reads as zero bytes
// where it ends.
TextEncoding DetectTextEncoding(const unsigned char* start, size_t size, size_t& markLength);
// The mark that starts a file written in `encoding`; none for ANSI.
std::string TextMark(TextEncoding encoding);

// Bytes in file order, handed out one at a time or as the run that is at hand: line
// splitting looks for the end of a line over a whole run rather than byte by byte.
class CTextByteSource {
 public:
  bool NextByte(unsigned char& byte) {
    if (next_ == end_ && !Refill()) return false;
    byte = *next_++;
    return true;
  }
  // The bytes at hand: how many (none only when the source has ended or failed) and where;
  // they stay where they are until the next Peek or NextByte.
  size_t Peek(const unsigned char*& bytes) {
    if (next_ == end_) Refill();
    bytes = next_;
    return size_t(end_ - next_);
  }
  // Takes `count` of the bytes Peek gave.
  void Skip(size_t count) { next_ += count; }

 protected:
  ~CTextByteSource() = default;
  // Makes the bytes that follow the ones at hand; false, and none at hand, when there are
  // no more or they cannot be had.
  virtual bool Refill() = 0;
  void SetAtHand(const unsigned char* bytes, size_t size) {
    next_ = bytes;
    end_ = bytes + size;
  }
  size_t AtHand() const { return size_t(end_ - next_); }

 private:
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
};

// The bytes of a block in memory.
class CTextBytes final : public CTextByteSource {
 public:
  CTextBytes(const unsigned char* data, size_t size) { SetAtHand(data, size); }

 private:
  bool Refill() override { return false; }
};

// Where ReadTextLine puts a line's characters: asked for room for exactly as many as the
// line has (once per line, never for an empty one), it gives where they go, or none when
// it has no room to give.
using TextLineRoom = std::function<wchar_t*(size_t count)>;

// The next line: the bytes (or UTF-16 units) up to LF, without it and without a CR just
// before it, decoded into the room that `room` gives. False when not a byte was left, when
// the line cannot be decoded, or when `room` gave none.
bool ReadTextLine(CTextByteSource& source, TextEncoding encoding, const TextLineRoom& room);
// The same into `line` (left empty when false).
bool ReadTextLine(CTextByteSource& source, TextEncoding encoding, std::wstring& line);

// Texts encoded one after another into one block of bytes, for files put together from
// many short texts (the parts of a settings file's lines): their plain characters then
// need neither a call into the platform nor a block of their own. ANSI is written as
// UTF-8 too, though files without a mark are read as ANSI.
class CTextEncoder {
 public:
  explicit CTextEncoder(TextEncoding encoding) : encoding_(encoding) {}

  // Appends the bytes of `text` up to its first zero character, if it holds one (CutAtZero
  // then says so): as the zero-ended text it starts is encoded. False, and nothing
  // appended, when it cannot be encoded.
  bool Append(std::wstring_view text);
  bool CutAtZero() const { return cutAtZero_; }

  const char* Data() const { return block_.data(); }
  size_t Size() const { return size_; }
  // Empties the block; it keeps its room for the texts that follow.
  void Clear() { size_ = 0; }

 private:
  char* Room(size_t count);

  TextEncoding encoding_;
  std::string block_;  // the encoded texts in its first size_ bytes, room after them
  size_t size_ = 0;
  bool cutAtZero_ = false;
};

// The bytes of `text` in `encoding`, appended to `bytes` (nothing appended when it fails),
// as CTextEncoder gives them.
bool EncodeText(const wchar_t* text, TextEncoding encoding, std::string& bytes);
