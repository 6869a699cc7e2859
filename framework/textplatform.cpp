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

}  // namespace text
