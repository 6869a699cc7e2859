// Where the import keeps its journal and its lock, and whether an import is pending or running.
#include "importstate.h"

#include <windows.h>

#include <cwctype>

#include "handle.h"
#include "installation.h"

fs::FolderPath ImportJournalsFolder() {
  const std::wstring common = GetCommonAppDataFolder();
  return common.empty() ? fs::FolderPath() : fs::FolderPath(common).Sub(L"cfgunpack");
}

std::wstring ImportJournalName(const std::wstring& modelKey) {
  std::wstring name = modelKey.empty() ? L"-" : modelKey;
  for (wchar_t& c : name)
    if (!iswalnum(c) || c > 0x7f) c = L'-';
  return name;
}

fs::FolderPath ImportJournalHome(const std::wstring& modelKey) {
  const fs::FolderPath journals = ImportJournalsFolder();
  return journals.IsEmpty() ? fs::FolderPath() : journals.Sub(ImportJournalName(modelKey));
}

ImportActivity JudgeImportActivity(fs::Kind journalHome, ImportLockState lock) {
  if (lock == ImportLockState::Held || lock == ImportLockState::Unknown) return ImportActivity::Running;
  return journalHome == fs::Kind::Missing ? ImportActivity::None : ImportActivity::Pending;
}

ImportLockState ProbeImportLock() {
  CScopedHandle lock(OpenMutexW(SYNCHRONIZE, FALSE, kImportLockName));
  if (!lock.IsValid())
    return GetLastError() == ERROR_FILE_NOT_FOUND ? ImportLockState::Absent : ImportLockState::Unknown;
  // Taken and given back at once: an import that asks in that moment waits as for any other.
  switch (WaitForSingleObject(lock.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its import was ended; the journal tells whether it left work behind
      ReleaseMutex(lock.Get());
      return ImportLockState::Free;
    case WAIT_TIMEOUT:
      return ImportLockState::Held;
    default:
      return ImportLockState::Unknown;
  }
}

ImportActivity ImportPendingOrRunning(const std::wstring& modelKey) {
  const fs::FolderPath home = ImportJournalHome(modelKey);
  const fs::Kind journal = home.IsEmpty() ? fs::Kind::Unknown : fs::KindOf(home.Bare());
  return JudgeImportActivity(journal, ProbeImportLock());
}
