// Text helpers that rest on the platform: its case-insensitive comparison of names and
// its printf, whose %s takes a wide text in a wide format.
#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <vector>

#include "text.h"

namespace text {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FoldNoCase(const std::wstring& s) {
  // The ordinal comparison folds each unit with the platform's invariant upper case;
  // the same mapping makes the key.
  std::wstring key(s.size(), L'\0');
  if (s.empty()) return key;
  int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, s.c_str(), int(s.size()), &key[0],
                             int(key.size()), nullptr, nullptr, 0);
  // Should the mapping ever fail, every such text shares one key: lookups stay right, only slower.
  if (length != int(s.size())) return std::wstring();
  return key;
}

std::wstring Format(const wchar_t* fmt, ...) {
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list ap;
    va_start(ap, fmt);
    int n = _vsnwprintf(buf.data(), buf.size(), fmt, ap);
    va_end(ap);
    if (n >= 0 && size_t(n) < buf.size()) return std::wstring(buf.data(), size_t(n));
    buf.resize(buf.size() * 2);
  }
}

std::wstring SystemMessage(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  for (wchar_t& c : message)
    if (c == L'\r' || c == L'\n') c = L' ';
  message = Trim(message);
  return message.empty() ? Format(L"error %lu", error) : message;
}

}  // namespace text
