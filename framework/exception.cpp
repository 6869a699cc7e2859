// Exceptions of the framework.
#include "exception.h"

#include "text.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CFileException, CException)

bool CException::GetErrorMessage(std::wstring& message) const {
  // The base exception carries no text: the message is emptied, and false says there is none.
  message.clear();
  return false;
}

bool CFileException::GetErrorMessage(std::wstring& message) const {
  // For example, error 5 on C:\a.txt gives "file error 5: C:\a.txt".
  message = text::Format(L"file error %lu: %ls", osError, fileName.c_str());
  return true;
}

void CFileException::ThrowOsError(DWORD osError, const std::wstring& fileName) {
  throw new CFileException(osError, fileName);
}
