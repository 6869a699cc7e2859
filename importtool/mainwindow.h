// The confirmation dialog: the question of the import and its two answers.
#pragma once
#include <string>

#include "dialog.h"

class CMainWindow : public CDialog {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Runs the dialog with `message`; true exactly when it ends with "Yes".
  bool ShowQuestion(const std::wstring& message);

 protected:
  BOOL OnInitDialog() override;

 private:
  std::wstring message_;
  HICON icon_ = nullptr;
};
