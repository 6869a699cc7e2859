// Who owns a file or folder and who may change it: read from the entry itself, made sealed for
// folders only administrators may touch, and judged on plain values. An elevated run trusts
// nothing on the disk that another account could have written.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace fs {

struct AccessEntry {
  std::wstring sid;  // "S-1-5-18", ...
  DWORD mask = 0;
  bool allow = true;
  bool inheritOnly = false;  // for what is made inside, not for the entry itself
  bool inherited = false;
};
struct EntrySecurity {
  std::wstring owner;  // a SID text
  bool nullAccessList = false;  // no list at all: everyone may do everything
  std::vector<AccessEntry> entries;
};

// Reads owner and access list of the entry at `path` itself (never through a link: false when a
// link is at the path or on the way, or the platform will not say).
bool ReadEntrySecurity(const std::wstring& path, EntrySecurity& security);
// The SID of the account this program runs as; empty when the platform will not say.
std::wstring RunningAccountSid();
// Makes a new folder that only SYSTEM and the Administrators may use, owned by the Administrators,
// inheriting nothing from above. False when anything is at the path already, or it cannot be made.
bool CreateSealedFolder(const std::wstring& path);

// Trusted: owned by SYSTEM, the Administrators or the running account, and no entry of the access
// list lets any other account write, append, delete or change permissions or owner. `why` says
// what was found otherwise.
bool IsTrusted(const EntrySecurity& security, const std::wstring& runningAccount, std::wstring* why = nullptr);

}  // namespace fs
