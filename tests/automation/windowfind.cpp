// Finding the windows of other programs by caption, class, id and button text.
#include "windowfind.h"

#include "text.h"

namespace {

// This limit matches the one in winauto.cpp, so reading a hung window's text also gives up after
// five seconds.
const UINT kSendTimeoutMs = 5000;

// Each window is recorded, hidden ones too. Returning TRUE keeps the enumeration going to the end.
BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lp) {
  auto* list = reinterpret_cast<std::vector<WindowInfo>*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  list->push_back({hwnd, pid, WindowClass(hwnd), WindowText(hwnd), IsWindowVisible(hwnd) != FALSE});
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

// "&&" becomes "&" and "&Yes" becomes "Yes". A lone "&" as the last character is kept, because no
// letter follows it.
std::wstring WithoutMnemonics(const std::wstring& caption) {
  std::wstring out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // "&&" shows one ampersand; a single one only underlines the next letter.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

}  // namespace

// Names longer than 255 characters are cut; the buffer always ends with a terminator.
std::wstring WindowClass(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// A timeout in either message gives an empty string, so a hung window reads the same as one with
// no text.
std::wstring WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length))
    return std::wstring();
  // The buffer holds one more unit than the length, for the terminator that WM_GETTEXT writes.
  std::wstring text(size_t(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, WPARAM(text.size()), LPARAM(&text[0]), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &copied))
    return std::wstring();
  // The text is cut to what was copied, and never kept past the last unit before the terminator,
  // even if the text changed between the two messages.
  text.resize(size_t(copied) < text.size() ? size_t(copied) : text.size() - 1);
  return text;
}

std::vector<WindowInfo> ListTopLevelWindows() {
  std::vector<WindowInfo> list;
  EnumWindows(CollectTopLevel, LPARAM(&list));
  return list;
}

// The first match in enumeration order wins. Caption and class must both match exactly, case
// included, and the control check runs last because it costs most.
HWND FindTopLevel(const WindowQuery& query) {
  for (const WindowInfo& w : ListTopLevelWindows()) {
    if (!query.includeHidden && !w.visible) continue;
    if (w.caption != query.caption) continue;
    if (!query.className.empty() && w.className != query.className) continue;
    if (query.needsControl && FindControlById(w.hwnd, query.controlId) == nullptr) continue;
    return w.hwnd;
  }
  return nullptr;
}

std::vector<HWND> ListControls(HWND parent) {
  std::vector<HWND> list;
  EnumChildWindows(parent, CollectChild, LPARAM(&list));
  return list;
}

HWND FindControlById(HWND parent, int id) {
  // GetDlgItem looks only at direct children. The loop also finds controls nested deeper, and
  // takes the first one with that id.
  if (HWND direct = GetDlgItem(parent, id)) return direct;
  for (HWND child : ListControls(parent))
    if (GetDlgCtrlID(child) == id) return child;
  return nullptr;
}

HWND FindButtonByText(HWND parent, const std::wstring& text) {
  for (HWND child : ListControls(parent)) {
    if (!text::EqualNoCase(WindowClass(child), L"Button")) continue;
    // Mnemonics are stripped on both sides, so "&Yes", "Yes" and "yes" all find a button captioned
    // "&Yes".
    if (text::EqualNoCase(WithoutMnemonics(WindowText(child)), WithoutMnemonics(text))) return child;
  }
  return nullptr;
}
