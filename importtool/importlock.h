// One import at a time on the machine: a second one waits for the first to end.
#pragma once
#include <windows.h>

#include <string>

#include "handle.h"

// How long a second import waits for the first before it gives up (exit status 5).
constexpr DWORD kImportWaitMilliseconds = 10 * 60 * 1000;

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
  bool IsHeld() const { return held_; }

 private:
  CScopedHandle mutex_;
  bool held_ = false;
};
