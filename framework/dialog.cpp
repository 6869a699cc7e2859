// The dialog base: a static dialog procedure forwards to the object stored at WM_INITDIALOG.
#include "dialog.h"

#include <commctrl.h>

#include "app.h"
#include "exception.h"

namespace {

// The progress bar's window class exists only after the common controls are initialised.
void EnsureCommonControls() {
  // The function-local static runs the initialisation once per process. A failed load or call
  // leaves it false, and it is not tried again.
  static const bool done = [] {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = AfxSystemFunction<InitFn>(L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    return init && init(&icc) != FALSE;
  }();
  (void)done;
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  HWND item = dx->dialog->GetItem(id);
  // Inside UpdateData this pointer is caught by Succeeds, which deletes it and reports false to
  // OnInitDialog.
  if (item == nullptr) throw new CException;
  control.Attach(item);
}

// The base map holds only the terminating entry and has no base, so DispatchCommand's search of
// the derived maps ends here.
const CommandMapEntry CDialog::commandEntries_[] = {{0, 0, nullptr}};
const CommandMap CDialog::commandMap_ = {nullptr, &CDialog::commandEntries_[0]};

CDialog::~CDialog() {
  if (hwnd_ != nullptr && ::IsWindow(hwnd_)) {
    // The derived parts are gone already: the window must not call back into them.
    ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    ::DestroyWindow(hwnd_);
  }
}

INT_PTR CDialog::DoModal() {
  if (hwnd_ != nullptr) return -1;  // one window per object
  EnsureCommonControls();
  modal_ = true;
  aborted_ = false;
  // The object travels as the WM_INITDIALOG parameter, which DialogProc stores in DWLP_USER. The
  // call returns once the window has been destroyed, or gives -1 when the template cannot be
  // created.
  INT_PTR result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent_,
                                     DialogProc, LPARAM(this));
  modal_ = false;
  hwnd_ = nullptr;
  // A handler that threw set aborted_, so IDABORT replaces whatever result the modal loop ended
  // with.
  if (aborted_) return IDABORT;
  return result;
}

bool CDialog::Create(UINT templateId, HWND parent) {
  if (hwnd_ != nullptr) return false;  // one window per object
  EnsureCommonControls();
  if (templateId != 0) templateId_ = templateId;
  if (parent != nullptr) parent_ = parent;
  modal_ = false;
  aborted_ = false;
  HWND created = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), parent_,
                                      DialogProc, LPARAM(this));
  // aborted_ catches a handler that threw while the dialog was being initialised, even when a
  // handle came back.
  return created != nullptr && !aborted_;
}

void CDialog::EndDialog(int result) {
  if (hwnd_ == nullptr) return;
  if (modal_)
    ::EndDialog(hwnd_, result);
  else
    ::ShowWindow(hwnd_, SW_HIDE);
}

bool CDialog::DestroyWindow() {
  if (hwnd_ == nullptr) return false;
  return ::DestroyWindow(hwnd_) != FALSE;
}

bool CDialog::UpdateData() {
  CDataExchange dx(this);
  return Succeeds([&] { DoDataExchange(&dx); });
}

BOOL CDialog::OnInitDialog() {
  // A binding that fails is a fault of the program; the dialog must not run half-bound.
  if (!UpdateData()) throw new CException;
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnCommand(int id, UINT code, HWND) {
  // The map is searched before the IDOK/IDCANCEL fallback, so a map entry for IDOK bypasses OnOK.
  if (DispatchCommand(id, code)) return true;
  // Buttons send BN_CLICKED, menus and accelerators 0 and 1: both are "pressed".
  if (code == BN_CLICKED || code == 1) {
    if (id == IDOK) {
      OnOK();
      return true;
    }
    if (id == IDCANCEL) {
      OnCancel();
      return true;
    }
  }
  return false;
}

bool CDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

bool CDialog::DispatchCommand(int id, UINT code) {
  for (const CommandMap* map = GetCommandMap(); map != nullptr; map = map->base) {
    // Each entry list ends at the null handler. The first entry whose id and code both match wins,
    // and the most derived map is searched first.
    for (const CommandMapEntry* e = map->entries; e->handler != nullptr; ++e) {
      if (e->id == id && e->code == code) {
        (this->*(e->handler))();
        return true;
      }
    }
  }
  return false;
}

INT_PTR CDialog::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      return OnCommand(LOWORD(wp), HIWORD(wp), HWND(lp)) ? TRUE : FALSE;
    case WM_DESTROY:
      // inDestroy_ stops EndAfterException from destroying or ending a window that is already
      // going away, should OnDestroy throw.
      inDestroy_ = true;
      OnDestroy();
      return FALSE;
    default: {
      INT_PTR result = FALSE;
      return OnMessage(msg, wp, lp, result) ? result : FALSE;
    }
  }
}

void CDialog::EndAfterException() {
  aborted_ = true;
  if (hwnd_ == nullptr || inDestroy_) return;
  if (modal_)
    ::EndDialog(hwnd_, IDABORT);
  else
    ::DestroyWindow(hwnd_);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CDialog* dialog;
  if (msg == WM_INITDIALOG) {
    // The object pointer arrives only with WM_INITDIALOG. Messages before it find DWLP_USER still
    // zero and get FALSE at the null check.
    dialog = reinterpret_cast<CDialog*>(lp);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, LONG_PTR(dialog));
    dialog->hwnd_ = hwnd;
    dialog->inDestroy_ = false;
  } else {
    dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  if (dialog == nullptr) return FALSE;

  INT_PTR result = FALSE;
  // A C++ exception cannot unwind through the system's frames: stop every one here.
  try {
    result = dialog->Dispatch(msg, wp, lp);
  } catch (CException* e) {
    e->Delete();
    dialog->EndAfterException();
    // TRUE reports the message as handled, so the system adds no default processing after a failed
    // handler.
    result = TRUE;
  } catch (...) {
    dialog->EndAfterException();
    result = TRUE;
  }

  // WM_NCDESTROY is the window's last message. Clearing hwnd_ here lets DoModal or Create, whose
  // one-window check reads hwnd_, use the object again.
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    dialog->hwnd_ = nullptr;
    dialog->inDestroy_ = false;
  }
  return result;
}
