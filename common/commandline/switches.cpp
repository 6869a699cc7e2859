// Reads command-line arguments as switches.
#include "switches.h"

#include "text.h"

namespace cmdline {

// A value does not matter here, so "/log" and "/log:x" both match; a dash never does.
bool Switch::Is(const wchar_t* switchName) const { return lead == L'/' && text::EqualNoCase(name, switchName); }

bool Switch::IsFlag(const wchar_t* switchName, bool dashToo) const {
  return !hasValue && (lead == L'/' || (dashToo && lead == L'-')) && text::EqualNoCase(name, switchName);
}

Switch SplitSwitch(const std::wstring& argument) {
  Switch split;
  // "/" alone, or any text with another first character, leaves lead 0 and an empty name, which no
  // Is or IsFlag call matches.
  if (argument.size() < 2 || (argument[0] != L'/' && argument[0] != L'-')) return split;
  split.lead = argument[0];
  const size_t colon = argument.find(L':');
  split.hasValue = colon != std::wstring::npos;
  // The first colon ends the name: in "/log:C:\a.txt" the colon is at 4, so the name is "log" and
  // the value is "C:\a.txt".
  split.name = argument.substr(1, split.hasValue ? colon - 1 : std::wstring::npos);
  if (split.hasValue) split.value = argument.substr(colon + 1);
  return split;
}

bool IsLogSwitch(const Switch& argument, std::wstring& file) {
  if (!argument.Is(L"log")) return false;
  file = text::Trim(argument.value);
  return true;
}

}  // namespace cmdline
