// The dialog base: modal and modeless dialogs from templates, control binding, command maps.
#pragma once
#include <windows.h>

#include <string>

#include "controls.h"

class CDialog;

// One binding pass of DoDataExchange: controls are attached when the dialog initialises.
class CDataExchange {
 public:
  explicit CDataExchange(CDialog* dialog) : dialog(dialog) {}
  CDialog* dialog;
};

// Attaches `control` to the dialog's control `id`; a missing control raises CException*.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Command maps: which member handles which notification of which control.
//   class CMyDialog : public CDialog { ... DECLARE_COMMAND_MAP() };
//   BEGIN_COMMAND_MAP(CMyDialog, CDialog)
//     ON_BN_CLICKED(1004, &CMyDialog::OnExport)
//     ON_CBN_SELCHANGE(1041, &CMyDialog::OnCountChanged)
//   END_COMMAND_MAP()
// Entries of the derived class come first; the base class's map is searched after them.
using CommandHandler = void (CDialog::*)();
struct CommandMapEntry {
  UINT code;  // notification code (BN_CLICKED, CBN_SELCHANGE, ...)
  int id;     // control id
  CommandHandler handler;
};
struct CommandMap {
  const CommandMap* base;
  const CommandMapEntry* entries;  // ends with an entry whose handler is null
};

#define DECLARE_COMMAND_MAP()                       \
 protected:                                         \
  const CommandMap* GetCommandMap() const override; \
  static const CommandMapEntry commandEntries_[];   \
  static const CommandMap commandMap_;

#define BEGIN_COMMAND_MAP(cls, baseCls)                                                  \
  const CommandMap* cls::GetCommandMap() const { return &cls::commandMap_; }             \
  const CommandMap cls::commandMap_ = {&baseCls::commandMap_, &cls::commandEntries_[0]}; \
  const CommandMapEntry cls::commandEntries_[] = {
#define ON_COMMAND_CODE(code, id, memberFn) {UINT(code), int(id), static_cast<CommandHandler>(memberFn)},
#define ON_BN_CLICKED(id, memberFn) ON_COMMAND_CODE(BN_CLICKED, id, memberFn)
#define ON_CBN_SELCHANGE(id, memberFn) ON_COMMAND_CODE(CBN_SELCHANGE, id, memberFn)
#define END_COMMAND_MAP() \
  { 0, 0, nullptr }       \
  }                       \
  ;

// A dialog from a template of the running module. Modal (DoModal) or modeless (Create).
// No exception ever leaves a handler into Windows: one that escapes ends the dialog quietly
// (a modal dialog returns IDABORT, a modeless one is destroyed).
class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, HWND parent = nullptr) : templateId_(templateId), parent_(parent) {}
  // Destroys a modeless window that is still there, without calling back into the object.
  ~CDialog() override;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally: the code given to EndDialog, IDABORT when a handler threw,
  // -1 when the dialog could not be created (or this object has a window already).
  INT_PTR DoModal();
  // Creates the dialog modeless (visible only when the template says so). 0 keeps the
  // constructor's template. False when creation failed or this object has a window already.
  bool Create(UINT templateId = 0, HWND parent = nullptr);
  // Modal: ends the modal loop with `result`. Modeless: hides the window.
  void EndDialog(int result);
  // Destroys a modeless dialog's window.
  bool DestroyWindow();

  // Binds the controls to their members (DoDataExchange); false when a binding failed.
  bool UpdateData();

  // One-line helpers over the dialog's controls.
  HWND GetItem(int id) const { return ::GetDlgItem(hwnd_, id); }
  bool IsButtonChecked(int id) const { return ::IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }
  void CheckButton(int id, bool checked) const {
    ::CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  void EnableItem(int id, bool enable) const { ::EnableWindow(GetItem(id), enable); }
  bool IsItemEnabled(int id) const { return ::IsWindowEnabled(GetItem(id)) != FALSE; }
  void ShowItem(int id, bool show) const { ::ShowWindow(GetItem(id), show ? SW_SHOW : SW_HIDE); }
  void SetItemText(int id, const std::wstring& text) const { ::SetDlgItemTextW(hwnd_, id, text.c_str()); }
  std::wstring GetItemText(int id) const { return CWnd(GetItem(id)).GetWindowText(); }

  bool IsModal() const { return modal_; }

 protected:
  // Binds the controls (the base version calls DoDataExchange); true puts the focus on the
  // first control.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* dx);
  // WM_COMMAND: the command map first, then IDOK/IDCANCEL to OnOK/OnCancel. True when handled.
  virtual bool OnCommand(int id, UINT code, HWND control);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // WM_DESTROY, while the window still exists.
  virtual void OnDestroy() {}
  // Any other message; return true when handled (the dialog procedure's result is then `result`).
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);

  virtual const CommandMap* GetCommandMap() const { return &commandMap_; }
  static const CommandMapEntry commandEntries_[];
  static const CommandMap commandMap_;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  bool DispatchCommand(int id, UINT code);
  void EndAfterException();

  UINT templateId_ = 0;
  HWND parent_ = nullptr;
  bool modal_ = false;
  bool inDestroy_ = false;
  bool aborted_ = false;
};
