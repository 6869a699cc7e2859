// The confirmation dialog: the question of the import and its two answers.
#include "mainwindow.h"

#include "resource.h"

CMainWindow::CMainWindow() : CDialog(IDD_IMPORT) {
  icon_ = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_IMPORT), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

CMainWindow::~CMainWindow() {
  if (icon_) DestroyIcon(icon_);
}

QuestionResult CMainWindow::ShowQuestion(const std::wstring& message) {
  message_ = message;
  // A dialog that could not be created (-1) or whose handler failed (IDABORT) was never
  // answered: taking that for "No" would end a failed run as if the user had declined.
  switch (DoModal()) {
    case IDOK:
      return QuestionResult::Yes;
    case IDCANCEL:
      return QuestionResult::No;
    default:
      return QuestionResult::NotShown;
  }
}

BOOL CMainWindow::OnInitDialog() {
  BOOL result = CDialog::OnInitDialog();
  SetIcon(icon_, true);
  SetIcon(icon_, false);
  // The application's name may hold an ampersand, which must show as itself.
  HWND text = GetItem(-1);
  SetWindowLongW(text, GWL_STYLE, GetWindowLongW(text, GWL_STYLE) | SS_NOPREFIX);
  ::SetWindowTextW(text, message_.c_str());
  return result;
}
