// Exceptions of the framework: heap objects thrown by pointer, deleted by the catcher.
#pragma once
#include <windows.h>

#include <string>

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
