// The arguments of a command line read as switches, one way for both programs: "/name",
// "-name" and "/name:value", names in any case, and the log's switch "/log:<file>".
#pragma once
#include <string>

namespace cmdline {

// One argument. The name ends at the first colon, so that a value may be a path with a drive.
struct Switch {
  wchar_t lead = 0;       // '/' or '-'; 0 for an argument that is no switch, which has no name
  std::wstring name;      // as written, after the lead
  bool hasValue = false;  // a colon follows the name, the value may still be empty
  std::wstring value;     // as written, after that colon

  // "/name", with a value or without; case is ignored.
  bool Is(const wchar_t* switchName) const;
  // "/name" without a value, and with dashToo "-name" as well; case is ignored.
  bool IsFlag(const wchar_t* switchName, bool dashToo = false) const;
};

// An argument that starts with neither "/" nor "-", or is that character alone, is no switch.
Switch SplitSwitch(const std::wstring& argument);

// Whether the switch is the log's, "/log:<file>" or a bare "/log"; `file` is then the value
// without blanks at its ends, empty when the switch names none.
bool IsLogSwitch(const Switch& argument, std::wstring& file);

}  // namespace cmdline
