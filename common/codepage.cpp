// Conversion between UTF-16 texts and zero-ended narrow texts of a code page.
#include "codepage.h"

#include <windows.h>

#include <vector>

// The header's constants are passed straight to the platform's conversions, so they must match its
// own numbers.
static_assert(kCodePageAnsi == CP_ACP && kCodePageUtf8 == CP_UTF8, "the platform's code page numbers");

bool MultiByteToText(const char* bytes, std::wstring& text, unsigned codePage) {
  text.clear();
  // A null pointer counts as empty text and succeeds.
  if (!bytes) return true;
  // A length of -1 makes the count include the closing zero: "abc" gives needed 4, and the assign
  // keeps 3.
  int needed = MultiByteToWideChar(codePage, 0, bytes, -1, nullptr, 0);
  // Zero means the conversion failed; the text is left empty.
  if (needed <= 0) return false;
  std::vector<wchar_t> buffer(needed);
  if (MultiByteToWideChar(codePage, 0, bytes, -1, buffer.data(), needed) != needed) return false;
  text.assign(buffer.data(), size_t(needed) - 1);
  return true;
}

bool TextToMultiByte(const wchar_t* text, std::string& bytes, unsigned codePage) {
  bytes.clear();
  if (!text) return true;
  // Same counting as above, including the closing zero, which the assign below drops.
  int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  std::vector<char> buffer(needed);
  if (WideCharToMultiByte(codePage, 0, text, -1, buffer.data(), needed, nullptr, nullptr) != needed)
    return false;
  bytes.assign(buffer.data(), size_t(needed) - 1);
  return true;
}
