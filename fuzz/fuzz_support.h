// What the fuzz targets share: a property check that stops the run with the failed
// condition, and fuzz bytes read as the UTF-16 units the programs' texts are made of.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// Bytes as little-endian 16-bit units; an odd last byte is dropped.
inline std::wstring Units(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += wchar_t(data[i] | (data[i + 1] << 8));
  return text;
}

// A text cut into fields at each U+0001 unit, so that one input can carry several texts.
inline std::vector<std::wstring> Fields(const std::wstring& text) {
  std::vector<std::wstring> fields(1);
  for (wchar_t c : text) {
    if (c == 1)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// For messages: a text with every unit outside printable ASCII as \uXXXX.
inline std::string Printable(const std::wstring& text) {
  std::string out;
  char unit[8];
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      std::snprintf(unit, sizeof unit, "\\u%04X", unsigned(c) & 0xFFFF);
      out += unit;
    }
  }
  return out;
}
