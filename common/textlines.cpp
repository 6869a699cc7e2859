// The bytes of text files: byte-order marks, line splitting and decoding, encoding for writing.
#include "textlines.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "codepage.h"

namespace {

struct ByteOrderMark {
  TextEncoding encoding;
  unsigned char bytes[kTextMarkProbe];
  size_t length;
};

const ByteOrderMark kMarks[] = {
    {EncodingUtf8, {0xEF, 0xBB, 0xBF}, 3},
    {EncodingUtf16LE, {0xFF, 0xFE}, 2},
    {EncodingUtf16BE, {0xFE, 0xFF}, 2},
};

bool IsUtf16(TextEncoding encoding) { return encoding == EncodingUtf16LE || encoding == EncodingUtf16BE; }

bool ReadUnitsLine(CTextByteSource& source, bool bigEndian, std::wstring& text) {
  bool any = false, sawLF = false;
  unsigned char first, second;
  while (source.NextByte(first) && source.NextByte(second)) {
    any = true;
    wchar_t unit = bigEndian ? wchar_t((first << 8) | second) : wchar_t(first | (second << 8));
    if (unit == L'\n') {
      sawLF = true;
      break;
    }
    text += unit;
  }
  if (!any) return false;
  if (sawLF && !text.empty() && text.back() == L'\r') text.pop_back();
  // The line is a zero-ended text: a U+0000 unit ends it, as a zero byte ends a byte line.
  size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  return true;
}

// The characters 01-7F, as bytes and as text.
struct AsciiSample {
  AsciiSample() {
    for (unsigned c = 1; c < 0x80; ++c) {
      bytes += char(c);
      text += wchar_t(c);
    }
  }
  std::string bytes;
  std::wstring text;
};

// Whether the code page turns every byte 01-7F into the character of that number, as
// UTF-8 and the ANSI code pages do: lines of such bytes then need no conversion at all.
// Asked of the conversion itself, once, so that the shortcut always gives what it gives.
bool DecodesAsciiAsItself(unsigned codePage) {
  auto asItself = [](unsigned page) {
    const AsciiSample sample;
    std::wstring text;
    return MultiByteToText(sample.bytes.c_str(), text, page) && text == sample.text;
  };
  static const bool ansi = asItself(kCodePageAnsi), utf8 = asItself(kCodePageUtf8);
  return codePage == kCodePageUtf8 ? utf8 : codePage == kCodePageAnsi && ansi;
}

// The same of writing UTF-8, the only code page text files are written in.
bool EncodesAsciiAsItself() {
  static const bool same = [] {
    const AsciiSample sample;
    std::string bytes;
    return TextToMultiByte(sample.text.c_str(), bytes, kCodePageUtf8) && bytes == sample.bytes;
  }();
  return same;
}

constexpr uint32_t kEveryByte01 = 0x01010101u, kEveryByte80 = 0x80808080u, kEveryByteLF = 0x0A0A0A0Au;

// The high bit of a byte of `word` set when some byte of it is zero (exact as to whether
// there is one, though not always as to which).
uint32_t ZeroBytes(uint32_t word) { return (word - kEveryByte01) & ~word & kEveryByte80; }

// How many of the bytes come before the first LF (all of them when there is none);
// `zero` is set when one of those is a zero byte. Four bytes at a time: a settings file
// is mostly long lines without either.
size_t ScanLine(const unsigned char* bytes, size_t size, bool& zero) {
  uint32_t zeros = 0;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t word;
    memcpy(&word, bytes + i, 4);
    if (ZeroBytes(word ^ kEveryByteLF)) break;
    zeros |= ZeroBytes(word);
  }
  for (; i < size && bytes[i] != '\n'; ++i)
    if (bytes[i] == 0) zeros = 1;
  if (zeros) zero = true;
  return i;
}

// The text of a line's bytes, read as the zero-ended text they start (`zero`: the bytes
// may hold a zero byte): as the code page's conversion gives it, which for bytes below
// 0x80 alone is those bytes as characters.
bool DecodeLine(const unsigned char* bytes, size_t size, bool zero, unsigned codePage, std::wstring& text) {
  if (zero)
    if (const void* at = memchr(bytes, 0, size)) size = size_t(static_cast<const unsigned char*>(at) - bytes);
  text.resize(size);
  wchar_t* units = &text[0];
  unsigned char seen = 0;
  for (size_t i = 0; i < size; ++i) {
    seen |= bytes[i];
    units[i] = wchar_t(bytes[i]);
  }
  if (size == 0 || (seen < 0x80 && DecodesAsciiAsItself(codePage))) return true;
  return MultiByteToText(std::string(reinterpret_cast<const char*>(bytes), size).c_str(), text, codePage);
}

bool ReadBytesLine(CTextByteSource& source, unsigned codePage, std::wstring& text) {
  const unsigned char* bytes;
  size_t size = source.Peek(bytes);
  if (size == 0) return false;
  // Usually the whole line is at hand and is decoded where it lies; one that runs past
  // the bytes at hand is gathered first.
  std::string gathered;
  const unsigned char* end;
  bool sawLF = false, zero = false;
  for (;;) {
    size_t taken = ScanLine(bytes, size, zero);
    sawLF = taken < size;
    if (gathered.empty() && sawLF) {
      end = bytes + taken;
      source.Skip(taken + 1);
      break;
    }
    gathered.append(reinterpret_cast<const char*>(bytes), taken);
    source.Skip(sawLF ? taken + 1 : taken);
    if (sawLF || (size = source.Peek(bytes)) == 0) {
      bytes = reinterpret_cast<const unsigned char*>(gathered.data());
      end = bytes + gathered.size();
      break;
    }
  }
  size_t length = size_t(end - bytes);
  if (sawLF && length && bytes[length - 1] == '\r') --length;
  return DecodeLine(bytes, length, zero, codePage, text);
}

}  // namespace

TextEncoding DetectTextEncoding(const unsigned char* start, size_t size, size_t& markLength) {
  unsigned char probe[kTextMarkProbe] = {};
  for (size_t i = 0; i < kTextMarkProbe && i < size; ++i) probe[i] = start[i];
  for (const ByteOrderMark& mark : kMarks) {
    size_t i = 0;
    while (i < mark.length && probe[i] == mark.bytes[i]) ++i;
    if (i == mark.length) {
      markLength = mark.length;
      return mark.encoding;
    }
  }
  markLength = 0;
  return EncodingAnsi;
}

std::string TextMark(TextEncoding encoding) {
  for (const ByteOrderMark& mark : kMarks)
    if (mark.encoding == encoding) return std::string(reinterpret_cast<const char*>(mark.bytes), mark.length);
  return std::string();
}

bool ReadTextLine(CTextByteSource& source, TextEncoding encoding, std::wstring& line) {
  line.clear();
  if (IsUtf16(encoding)) return ReadUnitsLine(source, encoding == EncodingUtf16BE, line);
  return ReadBytesLine(source, encoding == EncodingUtf8 ? kCodePageUtf8 : kCodePageAnsi, line);
}

bool EncodeText(const wchar_t* text, TextEncoding encoding, std::string& bytes) {
  if (!text) return true;
  if (IsUtf16(encoding)) {
    // Units are written as 16-bit values in the file's byte order, whatever wchar_t's size.
    bool bigEndian = encoding == EncodingUtf16BE;
    for (const wchar_t* unit = text; *unit; ++unit) {
      unsigned value = unsigned(*unit) & 0xFFFF;
      char low = char(value & 0xFF), high = char(value >> 8);
      bytes += bigEndian ? high : low;
      bytes += bigEndian ? low : high;
    }
    return true;
  }
  // Characters below 0x80 are their own UTF-8 bytes: narrowed straight into `bytes`, and
  // taken back for the platform's conversion when there is any other character.
  const size_t at = bytes.size(), length = wcslen(text);
  bytes.resize(at + length);
  char* narrow = &bytes[at];
  unsigned long seen = 0;
  for (size_t i = 0; i < length; ++i) {
    seen |= static_cast<unsigned long>(text[i]);
    narrow[i] = char(text[i]);
  }
  if (seen < 0x80 && EncodesAsciiAsItself()) return true;
  bytes.resize(at);
  std::string converted;
  if (!TextToMultiByte(text, converted, kCodePageUtf8)) return false;
  bytes += converted;
  return true;
}
