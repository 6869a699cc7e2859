// The bytes of text files: byte-order marks, line splitting and decoding, encoding for writing.
#include "textlines.h"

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

bool ReadBytesLine(CTextByteSource& source, unsigned codePage, std::wstring& text) {
  std::string bytes;
  bool any = false, sawLF = false;
  unsigned char byte;
  while (source.NextByte(byte)) {
    any = true;
    if (byte == '\n') {
      sawLF = true;
      break;
    }
    bytes += char(byte);
  }
  if (!any) return false;
  if (sawLF && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  if (bytes.empty()) return true;
  return MultiByteToText(bytes.c_str(), text, codePage);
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
  std::string converted;
  if (!TextToMultiByte(text, converted, kCodePageUtf8)) return false;
  bytes += converted;
  return true;
}
