// Thin, non-owning wrappers over a window handle and the common controls the dialogs use.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>

// A window handle with one-line helpers. It never destroys the window it wraps.
class CWnd {
 public:
  CWnd() = default;
  explicit CWnd(HWND hwnd) : hwnd_(hwnd) {}
  virtual ~CWnd() = default;

  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  HWND Detach() {
    HWND h = hwnd_;
    hwnd_ = nullptr;
    return h;
  }
  HWND GetSafeHwnd() const { return hwnd_; }
  bool IsWindow() const { return hwnd_ != nullptr && ::IsWindow(hwnd_); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(hwnd_); }

  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::SendMessageW(hwnd_, msg, wp, lp);
  }
  bool EnableWindow(bool enable = true) const { return ::EnableWindow(hwnd_, enable) != FALSE; }
  bool IsWindowEnabled() const { return ::IsWindowEnabled(hwnd_) != FALSE; }
  bool ShowWindow(int cmd) const { return ::ShowWindow(hwnd_, cmd) != FALSE; }
  bool IsWindowVisible() const { return ::IsWindowVisible(hwnd_) != FALSE; }
  void SetWindowText(const std::wstring& text) const { ::SetWindowTextW(hwnd_, text.c_str()); }
  std::wstring GetWindowText() const;
  // The child control with that id, or an empty wrapper.
  CWnd GetDlgItem(int id) const { return CWnd(::GetDlgItem(hwnd_, id)); }
  void SetIcon(HICON icon, bool big) const {
    SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, LPARAM(icon));
  }

 protected:
  HWND hwnd_ = nullptr;
};

// Push buttons, check boxes and radio buttons.
class CButton : public CWnd {
 public:
  using CWnd::CWnd;
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int state) const { SendMessage(BM_SETCHECK, WPARAM(state)); }
  bool IsChecked() const { return GetCheck() == BST_CHECKED; }
};

class CComboBox : public CWnd {
 public:
  using CWnd::CWnd;
  // Inserts at `index` (-1: at the end) even when the list has the sorted style; the new index or CB_ERR.
  int InsertString(int index, const std::wstring& text) const {
    return int(SendMessage(CB_INSERTSTRING, WPARAM(index), LPARAM(text.c_str())));
  }
  // Adds in sorted order when the list has the sorted style.
  int AddString(const std::wstring& text) const {
    return int(SendMessage(CB_ADDSTRING, 0, LPARAM(text.c_str())));
  }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  // The selected position, or CB_ERR when nothing is selected.
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  // Selects without notifying the owner, as the platform does; -1 clears the selection.
  int SetCurSel(int index) const { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  std::wstring GetLBText(int index) const;
  void ResetContent() const { SendMessage(CB_RESETCONTENT); }
};

// The progress bar. A step past the maximum starts again from the minimum, as the platform does.
class CProgressCtrl : public CWnd {
 public:
  using CWnd::CWnd;
  void SetRange(int lower, int upper) const { SendMessage(PBM_SETRANGE32, WPARAM(lower), LPARAM(upper)); }
  void GetRange(int& lower, int& upper) const;
  // Each of these returns the previous position.
  int SetPos(int pos) const { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
  int OffsetPos(int delta) const { return int(SendMessage(PBM_DELTAPOS, WPARAM(delta))); }
  int SetStep(int step) const { return int(SendMessage(PBM_SETSTEP, WPARAM(step))); }
  int StepIt() const { return int(SendMessage(PBM_STEPIT)); }
  int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
};
