// Text helpers shared by the whole program that need nothing of the platform; those that
// do (its case-insensitive comparison, its formatting) are in textplatform.cpp.
#include "text.h"

#include <array>
#include <cwctype>
#include <type_traits>

namespace text {

namespace {

// The C runtime's answer for the characters below 0x80 is asked once and kept: settings
// files trim every part of every line, and nearly all their characters are plain.
bool IsSpace(wchar_t c) {
  static const std::array<bool, 0x80> plain = [] {
    std::array<bool, 0x80> answers{};
    for (unsigned i = 0; i < answers.size(); ++i) answers[i] = std::iswspace(wint_t(i)) != 0;
    return answers;
  }();
  const auto code = static_cast<std::make_unsigned_t<wchar_t>>(c);
  return code < plain.size() ? plain[code] : std::iswspace(wint_t(c)) != 0;
}

}  // namespace

void TrimRange(const wchar_t* s, size_t& begin, size_t& end) {
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
}

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  TrimRange(s.data(), b, e);
  return s.substr(b, e - b);
}

wchar_t LowerAZ(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

std::wstring FoldAZ(std::wstring_view s) {
  std::wstring folded(s);
  for (wchar_t& c : folded) c = LowerAZ(c);
  return folded;
}

bool EqualNoCaseAZ(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAZ(a[i]) != LowerAZ(b[i])) return false;
  return true;
}

std::wstring ToUpperCrt(std::wstring s) {
  for (auto& c : s) c = wchar_t(std::towupper(c));
  return s;
}

std::wstring ToLowerCrt(std::wstring s) {
  for (auto& c : s) c = wchar_t(std::towlower(c));
  return s;
}

std::wstring ReplaceAll(const std::wstring& s, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return s;
  std::wstring out;
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::wstring::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(s, pos, std::wstring::npos);
  return out;
}

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

}  // namespace text
