// The bytes of text files: byte-order marks, splitting into lines and decoding them in
// four encodings, and encoding texts for writing. Only bytes in, texts out: the text file
// class feeds it from disk, and anything holding a file's bytes in memory may feed it too.
#pragma once
#include <cstddef>
#include <string>

enum TextEncoding { EncodingAnsi = 0, EncodingUtf8 = 1, EncodingUtf16LE = 2, EncodingUtf16BE = 3 };

// How many bytes of a file's start decide its encoding.
constexpr size_t kTextMarkProbe = 3;

// The encoding that a file's first bytes announce, and the length of that mark (0 for
// none: ANSI). `size` may be anything; a file shorter than the probe reads as zero bytes
// where it ends.
TextEncoding DetectTextEncoding(const unsigned char* start, size_t size, size_t& markLength);
// The mark that starts a file written in `encoding`; none for ANSI.
std::string TextMark(TextEncoding encoding);

// Bytes handed out one at a time, in file order.
class CTextByteSource {
 public:
  virtual bool NextByte(unsigned char& byte) = 0;

 protected:
  ~CTextByteSource() = default;
};

// The bytes of a block in memory.
class CTextBytes final : public CTextByteSource {
 public:
  CTextBytes(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  bool NextByte(unsigned char& byte) override {
    if (position_ >= size_) return false;
    byte = data_[position_++];
    return true;
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t position_ = 0;
};

// The next line: the bytes (or UTF-16 units) up to LF, without it and without a CR just
// before it, decoded. False when not a byte was left, or when the line cannot be decoded.
bool ReadTextLine(CTextByteSource& source, TextEncoding encoding, std::wstring& line);
// The bytes of `text` in `encoding`, appended to `bytes`. ANSI is written as UTF-8 too,
// though files without a mark are read as ANSI.
bool EncodeText(const wchar_t* text, TextEncoding encoding, std::string& bytes);
