// Asks the Restart Manager who holds a file. Its DLL is loaded from the system folder when a
// refusal needs it, never at start-up.
#include "fileholders.h"

#include <windows.h>
#include <restartmanager.h>

#include "app.h"
#include "text.h"

namespace {

using StartFn = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RegisterFn = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using ListFn = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
using EndFn = DWORD(WINAPI*)(DWORD);

// At most this many holders are asked for: a log line names a few, not a whole system.
constexpr UINT kMostHolders = 16;

}  // namespace

std::vector<FileHolder> WhoHolds(const std::wstring& path) {
  std::vector<FileHolder> holders;
  const auto start = AfxSystemFunction<StartFn>(L"rstrtmgr.dll", "RmStartSession");
  const auto registerFiles = AfxSystemFunction<RegisterFn>(L"rstrtmgr.dll", "RmRegisterResources");
  const auto list = AfxSystemFunction<ListFn>(L"rstrtmgr.dll", "RmGetList");
  const auto end = AfxSystemFunction<EndFn>(L"rstrtmgr.dll", "RmEndSession");
  if (!start || !registerFiles || !list || !end || path.empty()) return holders;
  // The asking must not change what the caller reports: its error stays as it was.
  const DWORD error = GetLastError();
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start(&session, 0, key) == ERROR_SUCCESS) {
    LPCWSTR files[] = {path.c_str()};
    std::vector<RM_PROCESS_INFO> found(kMostHolders);
    UINT needed = 0, count = kMostHolders;
    DWORD reasons = 0;
    if (registerFiles(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      const DWORD listed = list(session, &needed, &count, found.data(), &reasons);
      // More holders than asked for: the first ones are named all the same.
      if (listed == ERROR_SUCCESS || listed == ERROR_MORE_DATA) {
        for (UINT i = 0; i < count && i < kMostHolders; ++i) {
          found[i].strAppName[CCH_RM_MAX_APP_NAME] = L'\0';
          holders.push_back({found[i].Process.dwProcessId, found[i].strAppName});
        }
      }
    }
    end(session);
  }
  SetLastError(error);
  return holders;
}

std::wstring HoldersText(const std::vector<FileHolder>& holders) {
  std::wstring text;
  for (const FileHolder& holder : holders) {
    text += text.empty() ? L"held by " : L", ";
    text += (holder.name.empty() ? L"a program" : holder.name) +
            text::Format(L" (process %lu)", holder.processId);
  }
  return text;
}

bool IsInUseError(unsigned long error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}
