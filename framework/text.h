// Text helpers shared by the whole program: trimming and the three case rules.
#pragma once
#include <string>
#include <string_view>

namespace text {

// Trims what the C runtime's iswspace calls white space, at both ends.
std::wstring Trim(const std::wstring& s);
// The same for the part [begin, end) of `s`, narrowed in place: no copy is made.
void TrimRange(const wchar_t* s, size_t& begin, size_t& end);

// Case rule of settings-file sections and keys: only A-Z and a-z are folded.
bool EqualNoCaseAZ(std::wstring_view a, std::wstring_view b);
wchar_t LowerAZ(wchar_t c);
std::wstring FoldAZ(std::wstring_view s);  // a key under that rule

// Case rule of path variables and folder tokens: the C runtime's conversion.
std::wstring ToUpperCrt(std::wstring s);
std::wstring ToLowerCrt(std::wstring s);

// Case rule of file, switch and process names: the platform's comparison.
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
// A hash key under that rule: texts that EqualNoCase calls equal get equal keys. Texts
// with equal keys may still differ, so a lookup confirms with EqualNoCase.
std::wstring FoldNoCase(const std::wstring& s);

// Replaces every occurrence of `from`, left to right, without overlaps.
std::wstring ReplaceAll(const std::wstring& s, const std::wstring& from, const std::wstring& to);

bool Contains(const std::wstring& s, const std::wstring& part);

// printf-style formatting into a wide string.
std::wstring Format(const wchar_t* fmt, ...);

// The platform's one-line text for a system error code ("error N" when it has none).
std::wstring SystemMessage(unsigned long error);

}  // namespace text
