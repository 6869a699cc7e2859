// Finding the windows of other programs: top-level windows by caption and class, controls by id or text.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct WindowQuery {
  std::wstring caption;    // exact caption
  std::wstring className;  // empty: any class
  bool includeHidden = false;
  // Tells apart windows with the same caption, e.g. a program's dialog and its message box
  // (whose text is control 65535).
  bool needsControl = false;
  int controlId = 0;
};

struct WindowInfo {
  HWND hwnd;
  DWORD pid;
  std::wstring className;
  std::wstring caption;
  bool visible;
};

// Every top-level window of the desktop, in the platform's order.
std::vector<WindowInfo> ListTopLevelWindows();
// The first top-level window that matches, or null.
HWND FindTopLevel(const WindowQuery& query);
// Every descendant control of a window, in the platform's order.
std::vector<HWND> ListControls(HWND parent);
// The control with that id, or null.
HWND FindControlById(HWND parent, int id);
// The button whose caption equals `text` ignoring case and mnemonic ampersands ("&Yes" is "yes"); or null.
HWND FindButtonByText(HWND parent, const std::wstring& text);

std::wstring WindowClass(HWND hwnd);
// The window's text, asked with a time limit so that a hung program cannot block us.
std::wstring WindowText(HWND hwnd);
