// One import at a time on the machine: a second one waits for the first to end.
#pragma once
#include <windows.h>

#include <string>

#include "handle.h"

// How long a second import waits for the first before it gives up (exit status 5), unless its
// command line says otherwise.
constexpr DWORD kImportWaitMilliseconds = 5 * 60 * 1000;

class CImportLock {
 public:
  CImportLock() = default;
  ~CImportLock() { Release(); }
  CImportLock(const CImportLock&) = delete;
  CImportLock& operator=(const CImportLock&) = delete;

  // Waits up to `milliseconds` for the machine's import lock (kImportLockName); true once it
  // is held. A lock left by an import that was killed is taken over at once. Every model
  // shares the one lock, so modelKey is not used.
  bool Acquire(const std::wstring& modelKey, DWORD milliseconds = kImportWaitMilliseconds);
  void Release();
  // Why the last Acquire could not even make the lock (another kind of object holds its name,
  // say): the platform's error, or 0 when the lock was there to wait for.
  DWORD MakeError() const { return makeError_; }

 private:
  CScopedHandle mutex_;
  bool held_ = false;
  DWORD makeError_ = 0;
};
