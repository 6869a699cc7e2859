// The bytes of text files: byte-order marks, line splitting and decoding, encoding for writing.
#include "textlines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Gives `text` the room it needs and puts it there.
bool Place(const std::wstring& text, const TextLineRoom& room) {
  if (text.empty()) return true;
  wchar_t* units = room(text.size());
  if (!units) return false;
  std::copy(text.begin(), text.end(), units);
  return true;
}

bool ReadUnitsLine(CTextByteSource& source, bool bigEndian, const TextLineRoom& room) {
  std::wstring text;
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
  return Place(text, room);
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
// `zero` is set when one of those is a zero byte, `odd` when one is 0x80 or above. Four
// bytes at a time: a settings file is mostly long lines of plain bytes.
size_t ScanLine(const unsigned char* bytes, size_t size, bool& zero, bool& odd) {
  uint32_t zeros = 0, high = 0;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t word;
    memcpy(&word, bytes + i, 4);
    if (ZeroBytes(word ^ kEveryByteLF)) break;
    zeros |= ZeroBytes(word);
    high |= word;
  }
  for (; i < size && bytes[i] != '\n'; ++i) {
    if (bytes[i] == 0) zeros = 1;
    high |= bytes[i];
  }
  if (zeros) zero = true;
  if (high & kEveryByte80) odd = true;
  return i;
}

// Writes each byte as the character of its value. Where characters are 16-bit units, as on
// the platform, four bytes become two 32-bit words of units at a time (the platform is
// little-endian): a settings file is mostly long runs of plain bytes.
void Widen(const unsigned char* bytes, size_t size, wchar_t* units) {
  size_t i = 0;
  if constexpr (sizeof(wchar_t) == 2) {
    for (; i + 4 <= size; i += 4) {
      uint32_t word;
      memcpy(&word, bytes + i, 4);
      const uint32_t first = (word & 0xFF) | (word & 0xFF00) << 8;
      const uint32_t second = (word >> 16 & 0xFF) | (word >> 8 & 0xFF0000);
      memcpy(units + i, &first, 4);
      memcpy(units + i + 2, &second, 4);
    }
  }
  for (; i < size; ++i) units[i] = wchar_t(bytes[i]);
}

// The text of a line's bytes, read as the zero-ended text they start (`zero`: the bytes
// may hold a zero byte; `odd`: they may hold bytes of 0x80 and above), into room from
// `room`: as the code page's conversion gives it, which for bytes below 0x80 alone is
// those bytes as characters.
bool DecodeLine(const unsigned char* bytes, size_t size, bool zero, bool odd, unsigned codePage,
                const TextLineRoom& room) {
  if (zero)
    if (const void* at = memchr(bytes, 0, size)) size = size_t(static_cast<const unsigned char*>(at) - bytes);
  if (size == 0) return true;
  if (!odd && DecodesAsciiAsItself(codePage)) {
    wchar_t* units = room(size);
    if (!units) return false;
    Widen(bytes, size, units);
    return true;
  }
  std::wstring text;
  return MultiByteToText(std::string(reinterpret_cast<const char*>(bytes), size).c_str(), text, codePage) &&
         Place(text, room);
}

bool ReadBytesLine(CTextByteSource& source, unsigned codePage, const TextLineRoom& room) {
  const unsigned char* bytes;
  size_t size = source.Peek(bytes);
  if (size == 0) return false;
  // Usually the whole line is at hand and is decoded where it lies; one that runs past
  // the bytes at hand is gathered first.
  std::string gathered;
  const unsigned char* end;
  bool sawLF = false, zero = false, odd = false;
  for (;;) {
    size_t taken = ScanLine(bytes, size, zero, odd);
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
  return DecodeLine(bytes, length, zero, odd, codePage, room);
}

// Writes the units as 16-bit values in the byte order given, whatever wchar_t's size.
void WriteUnits(std::wstring_view text, bool bigEndian, char* out) {
  for (wchar_t unit : text) {
    const unsigned value = unsigned(unit) & 0xFFFF;
    const char low = char(value & 0xFF), high = char(value >> 8);
    *out++ = bigEndian ? high : low;
    *out++ = bigEndian ? low : high;
  }
}

// Writes each character as the byte of its value; true when all of them were plain (01-7F),
// whose UTF-8 bytes those then are. Four 16-bit units at a time where characters are such
// units, as on the platform (which is little-endian).
bool NarrowPlain(std::wstring_view text, char* out) {
  // `unit | (unit - 1)` is below 0x80 for exactly the plain characters: a zero wraps around.
  uint32_t seen = 0;
  size_t i = 0;
  if constexpr (sizeof(wchar_t) == 2) {
    uint32_t seenPairs = 0;
    for (; i + 4 <= text.size(); i += 4) {
      uint32_t first, second;
      memcpy(&first, text.data() + i, 4);
      memcpy(&second, text.data() + i + 2, 4);
      // The same for both units of a word at once: a zero low unit borrows from the high
      // one, whose outcome then no longer matters.
      seenPairs |= first | second | (first - 0x00010001u) | (second - 0x00010001u);
      const uint32_t bytes =
          (first & 0xFF) | (first >> 8 & 0xFF00) | (second & 0xFF) << 16 | (second << 8 & 0xFF000000u);
      memcpy(out + i, &bytes, 4);
    }
    seen = (seenPairs | seenPairs >> 16) & 0xFFFF;
  }
  for (; i < text.size(); ++i) {
    const uint32_t unit = static_cast<std::make_unsigned_t<wchar_t>>(text[i]);
    seen |= unit | (unit - 1);
    out[i] = char(unit);
  }
  return seen < 0x80 && EncodesAsciiAsItself();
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

bool ReadTextLine(CTextByteSource& source, TextEncoding encoding, const TextLineRoom& room) {
  if (IsUtf16(encoding)) return ReadUnitsLine(source, encoding == EncodingUtf16BE, room);
  return ReadBytesLine(source, encoding == EncodingUtf8 ? kCodePageUtf8 : kCodePageAnsi, room);
}

bool ReadTextLine(CTextByteSource& source, TextEncoding encoding, std::wstring& line) {
  line.clear();
  const bool read = ReadTextLine(source, encoding, [&line](size_t count) {
    line.resize(count);
    return &line[0];
  });
  if (!read) line.clear();
  return read;
}

char* CTextEncoder::Room(size_t count) {
  if (block_.size() - size_ < count) block_.resize(std::max(2 * block_.size(), size_ + count));
  return &block_[size_];
}

bool CTextEncoder::Append(std::wstring_view text) {
  cutAtZero_ = false;
  // Plain characters are their own bytes, written where they go; a text with anything else
  // is taken back for the platform's conversion.
  if (!IsUtf16(encoding_) && NarrowPlain(text, Room(text.size()))) {
    size_ += text.size();
    return true;
  }
  const size_t zero = text.find(L'\0');
  if (zero != std::wstring_view::npos) {
    text = text.substr(0, zero);
    cutAtZero_ = true;
  }
  if (IsUtf16(encoding_)) {
    WriteUnits(text, encoding_ == EncodingUtf16BE, Room(2 * text.size()));
    size_ += 2 * text.size();
    return true;
  }
  std::string converted;
  if (!TextToMultiByte(std::wstring(text).c_str(), converted, kCodePageUtf8)) return false;
  std::copy(converted.begin(), converted.end(), Room(converted.size()));
  size_ += converted.size();
  return true;
}

bool EncodeText(const wchar_t* text, TextEncoding encoding, std::string& bytes) {
  if (!text) return true;
  CTextEncoder encoder(encoding);
  if (!encoder.Append(text)) return false;
  bytes.append(encoder.Data(), encoder.Size());
  return true;
}
