// Exceptions of the framework: heap objects thrown by pointer, deleted by the catcher.
//
// Error style of the framework: as in the classic framework, opening a file returns false,
// and every other operation of the file classes throws CFileException* on a platform error;
// binding a dialog's controls throws CException*. No exception ever leaves a dialog
// procedure or the application's start-up into the platform: there it ends the dialog or
// the program quietly. Code that reports with results (the shared library) turns a thrown
// exception into `false` with Succeeds below.
#pragma once
#include <windows.h>

#include <string>
#include <type_traits>

#include "object.h"

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  // Frees an exception that was caught by pointer.
  void Delete() { delete this; }
  virtual bool GetErrorMessage(std::wstring& message) const;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  CFileException() = default;
  CFileException(DWORD osError, const std::wstring& fileName) : osError(osError), fileName(fileName) {}

  bool GetErrorMessage(std::wstring& message) const override;
  [[noreturn]] static void ThrowOsError(DWORD osError, const std::wstring& fileName);

  DWORD osError = 0;
  std::wstring fileName;
};

// Runs `action` and says whether it succeeded: false when it threw a CException* (deleted
// here; a CFileException's platform error is then GetLastError()), else what it returned
// (true for an action that returns nothing). Other exceptions, such as a failed allocation,
// pass through.
template <typename Action>
bool Succeeds(Action&& action) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
      action();
      return true;
    } else {
      return static_cast<bool>(action());
    }
  } catch (CException* e) {
    // A platform error stays the thread's last error, as if the action had returned false.
    const CFileException* file = dynamic_cast<const CFileException*>(e);
    const DWORD error = file ? file->osError : ERROR_SUCCESS;
    e->Delete();
    if (error != ERROR_SUCCESS) SetLastError(error);
    return false;
  }
}
