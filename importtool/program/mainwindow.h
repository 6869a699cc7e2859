// The confirmation dialog: the question of the import and its two answers.
#pragma once
#include <string>

#include "dialog.h"

enum class QuestionResult {
  Yes,
  No,        // "No", Escape or the close box
  NotShown,  // the dialog could not be created or ended without an answer
};

class CMainWindow : public CDialog {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Runs the dialog with `message` and gives the answer.
  QuestionResult ShowQuestion(const std::wstring& message);

 protected:
  BOOL OnInitDialog() override;

 private:
  std::wstring message_;
  HICON icon_ = nullptr;
};
