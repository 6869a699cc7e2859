// Thin wrappers over windows and common controls: the parts that need a buffer.
#include "controls.h"

#include <vector>

// The buffer holds the reported length plus the terminator, and the result takes only the count
// actually copied, so a failed copy (0) gives an empty string.
std::wstring CWnd::GetWindowText() const {
  int length = ::GetWindowTextLengthW(hwnd_);
  if (length <= 0) return std::wstring();
  std::vector<wchar_t> buffer(size_t(length) + 1);
  int copied = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
  return std::wstring(buffer.data(), size_t(copied > 0 ? copied : 0));
}

std::wstring CComboBox::GetLBText(int index) const {
  // An index outside the list gives CB_ERR, and the result is then empty.
  LRESULT length = SendMessage(CB_GETLBTEXTLEN, WPARAM(index));
  if (length == CB_ERR) return std::wstring();
  std::vector<wchar_t> buffer(size_t(length) + 1);
  LRESULT copied = SendMessage(CB_GETLBTEXT, WPARAM(index), LPARAM(buffer.data()));
  return std::wstring(buffer.data(), size_t(copied == CB_ERR ? 0 : copied));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range{};
  SendMessage(PBM_GETRANGE, TRUE, LPARAM(&range));
  lower = range.iLow;
  upper = range.iHigh;
}
