// One import at a time, across every session of the machine.
#include "importlock.h"

#include "importstate.h"

bool CImportLock::Acquire(const std::wstring& /*modelKey*/, DWORD milliseconds) {
  Release();
  mutex_.Reset(CreateMutexW(nullptr, FALSE, kImportLockName));
  makeError_ = mutex_.IsValid() ? 0 : GetLastError();
  if (!mutex_.IsValid()) return false;
  DWORD waited = WaitForSingleObject(mutex_.Get(), milliseconds);
  // An abandoned lock belonged to an import that was ended: its journal is put back next.
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  if (!held_) mutex_.Close();
  return held_;
}

void CImportLock::Release() {
  if (held_) ReleaseMutex(mutex_.Get());
  held_ = false;
  mutex_.Close();
}
