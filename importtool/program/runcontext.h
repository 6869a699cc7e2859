// What the platform says about where a run runs: its window station, the computer, the account
// and whether it is elevated, and the time with its offset from UTC.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

// The process's window station; `known` false when the platform would not say (`error` says why).
struct WindowStation {
  bool known = false;
  std::wstring name;
  unsigned long flags = 0;  // UOI_FLAGS: WSF_VISIBLE for a station a person sees
  unsigned long error = 0;
};
WindowStation ProcessWindowStation();

struct RunContext {
  std::wstring computer;  // empty when unknown, `computerError` says why
  unsigned long computerError = 0;
  std::wstring account;  // "DOMAIN\user"; empty when unknown, `accountError` says why
  unsigned long accountError = 0;
  std::optional<bool> elevated;  // the token's elevation; none when it cannot be asked
  SYSTEMTIME localTime{};
  int utcOffsetMinutes = 0;  // local time minus UTC
};
RunContext CurrentRunContext();
