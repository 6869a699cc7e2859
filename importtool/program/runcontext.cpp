// What the platform says about where a run runs.
#include "runcontext.h"

#include <vector>

#include "handle.h"

namespace {

std::wstring StationName(HWINSTA station, unsigned long& error) {
  DWORD needed = 0;
  // The first call, with no buffer, only reports the size in bytes that the name needs.
  GetUserObjectInformationW(station, UOI_NAME, nullptr, 0, &needed);
  // One zeroed extra wchar_t keeps the name terminated, and keeps the buffer non-empty when
  // `needed` stays 0.
  std::vector<wchar_t> name(needed / sizeof(wchar_t) + 1, L'\0');
  if (!GetUserObjectInformationW(station, UOI_NAME, name.data(), DWORD(name.size() * sizeof(wchar_t)),
                                 &needed)) {
    // On failure the error goes to the caller's `error` and the name is empty.
    error = GetLastError();
    return std::wstring();
  }
  return name.data();
}

// The token's user as the domain and account name the platform gives for its SID.
std::wstring TokenAccount(HANDLE token, unsigned long& error) {
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  // At least one byte, so the second call gets a real buffer even when the first reported no size.
  std::vector<BYTE> user(needed ? needed : 1);
  if (!GetTokenInformation(token, TokenUser, user.data(), DWORD(user.size()), &needed)) {
    error = GetLastError();
    return std::wstring();
  }
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  // A name longer than 256 characters makes the lookup fail, which sets `error`.
  wchar_t name[256] = L"", domain[256] = L"";
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    error = GetLastError();
    return std::wstring();
  }
  // With no domain the account name stands alone; otherwise it reads "domain\name".
  return domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
}

// Local time minus UTC at this moment, daylight saving included.
int UtcOffsetMinutes(const SYSTEMTIME& local, const SYSTEMTIME& utc) {
  FILETIME l, u;
  // If either conversion fails, the offset is taken as 0.
  if (!SystemTimeToFileTime(&local, &l) || !SystemTimeToFileTime(&utc, &u)) return 0;
  const auto ticks = [](const FILETIME& t) {
    return LONGLONG(ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  };
  // FILETIME counts 100-nanosecond ticks, so the difference is in ticks.
  const LONGLONG difference = ticks(l) - ticks(u);
  // Offsets are whole minutes; the two times may have been taken a moment apart.
  const LONGLONG minute = 600000000;
  // Half a minute is added away from zero before the division, which truncates: 3,599,000,000
  // ticks (just under 6 minutes) gives 6, and -3,599,000,000 gives -6.
  return int((difference + (difference >= 0 ? minute / 2 : -minute / 2)) / minute);
}

}  // namespace

WindowStation ProcessWindowStation() {
  WindowStation station;
  HWINSTA handle = GetProcessWindowStation();
  if (!handle) {
    station.error = GetLastError();
    return station;
  }
  station.name = StationName(handle, station.error);
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  // The flags are read only when the name was read; otherwise they stay 0.
  if (station.error == 0 && !GetUserObjectInformationW(handle, UOI_FLAGS, &flags, sizeof(flags), &needed))
    station.error = GetLastError();
  station.flags = flags.dwFlags;
  // A station is known only when no step set an error.
  station.known = station.error == 0;
  return station;
}

RunContext CurrentRunContext() {
  RunContext context;
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = L"";
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // Each part records its own error and the others go on.
  if (GetComputerNameW(computer, &size))
    context.computer = computer;
  else
    context.computerError = GetLastError();

  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    // The token is closed when this block ends.
    CScopedHandle owned(token);
    context.account = TokenAccount(token, context.accountError);
    TOKEN_ELEVATION elevation{};
    DWORD needed = 0;
    // If the elevation cannot be read, `elevated` keeps its default.
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &needed))
      context.elevated = elevation.TokenIsElevated != 0;
  } else {
    context.accountError = GetLastError();
  }

  SYSTEMTIME utc;
  GetSystemTime(&utc);
  // If the conversion fails, the local clock is used instead, and the offset is worked out from
  // that.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &context.localTime)) GetLocalTime(&context.localTime);
  context.utcOffsetMinutes = UtcOffsetMinutes(context.localTime, utc);
  return context;
}
