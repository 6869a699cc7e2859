// Conversion between UTF-16 texts and zero-ended narrow texts of a code page.
#include "codepage.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

static_assert(kCodePageAnsi == CP_ACP && kCodePageUtf8 == CP_UTF8, "the platform's code page numbers");

// Each converts straight into the result with room for the longest outcome (a byte gives
// at most one UTF-16 unit; a unit at most three UTF-8 bytes), so that a text takes one
// platform call and no extra block. Should the room not do, as a code page could have it,
// the conversion is measured first and then made, as it always may be.

bool MultiByteToText(const char* bytes, std::wstring& text, unsigned codePage) {
  text.clear();
  if (!bytes) return true;
  const size_t length = strlen(bytes);
  if (length < size_t(INT_MAX)) {
    text.resize(length + 1);
    int got = MultiByteToWideChar(codePage, 0, bytes, -1, &text[0], int(length + 1));
    if (got > 0) {
      text.resize(size_t(got) - 1);
      return true;
    }
    text.clear();
  }
  int needed = MultiByteToWideChar(codePage, 0, bytes, -1, nullptr, 0);
  if (needed <= 0) return false;
  std::vector<wchar_t> buffer(needed);
  if (MultiByteToWideChar(codePage, 0, bytes, -1, buffer.data(), needed) != needed) return false;
  text.assign(buffer.data(), size_t(needed) - 1);
  return true;
}

bool TextToMultiByte(const wchar_t* text, std::string& bytes, unsigned codePage) {
  bytes.clear();
  if (!text) return true;
  const size_t length = wcslen(text);
  if (length < size_t(INT_MAX) / 3) {
    bytes.resize(3 * length + 1);
    int got = WideCharToMultiByte(codePage, 0, text, -1, &bytes[0], int(3 * length + 1), nullptr, nullptr);
    if (got > 0) {
      bytes.resize(size_t(got) - 1);
      return true;
    }
    bytes.clear();
  }
  int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  std::vector<char> buffer(needed);
  if (WideCharToMultiByte(codePage, 0, text, -1, buffer.data(), needed, nullptr, nullptr) != needed)
    return false;
  bytes.assign(buffer.data(), size_t(needed) - 1);
  return true;
}
