// What the platform gives the programs and the host build of the text logic lacks: code-page
// conversion, for UTF-8 and the ANSI code page of the machines the tools run on (1252).
// Texts hold UTF-16 units here too (one unit per wchar_t), so they look as on the platform.
#include <string>

#include "codepage.h"

namespace {

// Bytes 0x80-0x9F of code page 1252; the five it leaves undefined map to themselves, as
// the platform's conversion does.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

void AppendUnits(std::wstring& text, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    text += wchar_t(0xD800 + (c >> 10));
    text += wchar_t(0xDC00 + (c & 0x3FF));
  } else {
    text += wchar_t(c);
  }
}

// One character from s, advancing it; an ill-formed sequence gives one replacement
// character for its longest well-formed start (the Unicode recommendation).
char32_t DecodeUtf8(const unsigned char*& s) {
  unsigned char lead = *s++;
  if (lead < 0x80) return lead;
  size_t more;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (size_t i = 0; i < more; ++i) {
    if (*s < low || *s > high) return kReplacement;  // also stops at the ending zero
    c = (c << 6) | (*s++ & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return c;
}

void EncodeUtf8(std::string& bytes, char32_t c) {
  if (c < 0x80) {
    bytes += char(c);
  } else if (c < 0x800) {
    bytes += char(0xC0 | (c >> 6));
    bytes += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += char(0xE0 | (c >> 12));
    bytes += char(0x80 | ((c >> 6) & 0x3F));
    bytes += char(0x80 | (c & 0x3F));
  } else {
    bytes += char(0xF0 | (c >> 18));
    bytes += char(0x80 | ((c >> 12) & 0x3F));
    bytes += char(0x80 | ((c >> 6) & 0x3F));
    bytes += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool MultiByteToText(const char* bytes, std::wstring& text, unsigned codePage) {
  text.clear();
  if (!bytes) return true;
  auto* s = reinterpret_cast<const unsigned char*>(bytes);
  if (codePage == kCodePageUtf8) {
    while (*s) AppendUnits(text, DecodeUtf8(s));
    return true;
  }
  if (codePage == kCodePageAnsi) {
    for (; *s; ++s) text += wchar_t(*s >= 0x80 && *s < 0xA0 ? kWindows1252High[*s - 0x80] : *s);
    return true;
  }
  return false;  // no other code page is needed on the host
}

bool TextToMultiByte(const wchar_t* text, std::string& bytes, unsigned codePage) {
  bytes.clear();
  if (!text) return true;
  if (codePage != kCodePageUtf8) return false;  // the text files only ever write UTF-8
  for (const wchar_t* p = text; *p; ++p) {
    char32_t unit = char32_t(*p) & 0xFFFF;
    if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      EncodeUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
      ++p;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      EncodeUtf8(bytes, kReplacement);  // a lone surrogate, as the platform writes it
    } else {
      EncodeUtf8(bytes, unit);
    }
  }
  return true;
}
