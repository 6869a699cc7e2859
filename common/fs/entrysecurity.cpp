// Owners and access lists of files and folders: read, made sealed, and judged.
#include "entrysecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include "filesystem.h"
#include "handle.h"
#include "text.h"

namespace fs {

namespace {

const wchar_t kSystem[] = L"S-1-5-18";
const wchar_t kAdministrators[] = L"S-1-5-32-544";
const wchar_t kCreatorOwner[] = L"S-1-3-0";

// Every right that changes the entry, what is in it, or who may: writing, appending, making
// entries inside, deleting, attributes, permissions, owner.
constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                  FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL | MAXIMUM_ALLOWED;

std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return std::wstring();
  std::wstring result = text;
  LocalFree(text);
  return result;
}

struct LocalFreeTraits {
  static HLOCAL None() { return nullptr; }
  static void Close(HLOCAL h) { LocalFree(h); }
};

}  // namespace

bool ReadEntrySecurity(const std::wstring& path, EntrySecurity& security) {
  security = EntrySecurity();
  CScopedHandle entry;
  if (!OpenEntryItself(path, READ_CONTROL | FILE_READ_ATTRIBUTES, entry)) return false;
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(entry.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  CScopedResource<HLOCAL, LocalFreeTraits> keep(descriptor);
  security.owner = SidText(owner);
  security.nullAccessList = list == nullptr;
  for (DWORD i = 0; list && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(list, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    AccessEntry e;
    e.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    e.inherited = (header->AceFlags & INHERITED_ACE) != 0;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      e.mask = allowed->Mask;
      e.sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      const auto* denied = static_cast<const ACCESS_DENIED_ACE*>(ace);
      e.allow = false;
      e.mask = denied->Mask;
      e.sid = SidText(const_cast<DWORD*>(&denied->SidStart));
    } else {
      // An entry of a kind this program does not read (a callback, an object entry) may grant
      // anything: it counts as letting someone else change the entry.
      e.mask = GENERIC_ALL;
      e.sid = L"(an access entry of type " + std::to_wstring(header->AceType) + L")";
    }
    security.entries.push_back(e);
  }
  return true;
}

std::wstring RunningAccountSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  CScopedHandle owned(token);
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return std::wstring();
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

bool CreateSealedFolder(const std::wstring& path) {
  // Owned by the Administrators where the account may give it to them, else by the account.
  for (const wchar_t* form : {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(form, SDDL_REVISION_1, &descriptor, nullptr))
      return false;
    CScopedResource<HLOCAL, LocalFreeTraits> keep(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) return true;
    if (GetLastError() != ERROR_INVALID_OWNER) return false;
  }
  return false;
}

bool IsTrusted(const EntrySecurity& security, const std::wstring& runningAccount, std::wstring* why) {
  auto trustedSid = [&](const std::wstring& sid) {
    return sid == kSystem || sid == kAdministrators || (!runningAccount.empty() && sid == runningAccount);
  };
  auto say = [why](const std::wstring& text) {
    if (why) *why = text;
    return false;
  };
  if (security.owner.empty()) return say(L"its owner cannot be read");
  if (!trustedSid(security.owner)) return say(L"it is owned by " + security.owner);
  if (security.nullAccessList) return say(L"it has no access list: everyone may change it");
  for (const AccessEntry& e : security.entries) {
    if (!e.allow || !(e.mask & kChangingRights) || trustedSid(e.sid)) continue;
    // What is made inside is made by whoever may make it here: one of the trusted accounts.
    if (e.inheritOnly && e.sid == kCreatorOwner) continue;
    return say(L"it lets " + e.sid + L" change it (rights " + text::Format(L"0x%lx", e.mask) + L")");
  }
  return true;
}

}  // namespace fs
