// Message boxes and the save-file dialog, behind hooks that a test can replace.
#pragma once
#include <windows.h>
// after windows.h: the OFN_ flags
#include <commdlg.h>

#include <functional>
#include <string>

namespace ui {

struct MessageBoxRequest {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;  // MB_ flags as passed to the platform
};
// Returns the button pressed (IDOK, IDYES, IDNO, ...).
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

struct SaveFileRequest {
  HWND owner;
  std::wstring initialName;       // file name offered at first
  std::wstring defaultExtension;  // without the dot
  std::wstring filter;            // "Description|pattern|...|" as the classic framework writes it
  DWORD flags;                    // OFN_ flags as passed to the platform
};
// True with the chosen full path when the user confirms, false when cancelled.
using SaveFileHook = std::function<bool(const SaveFileRequest&, std::wstring& path)>;

// A message box through the current hook (by default MessageBoxW), exactly as given.
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
// The save-file dialog through the current hook (by default GetSaveFileNameW).
bool ShowSaveFileDialog(const SaveFileRequest& request, std::wstring& path);

// Installs a hook (an empty one restores the platform's dialog); returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
SaveFileHook SetSaveFileHook(SaveFileHook hook);

// Installs hooks for the lifetime of the object, then puts the previous ones back.
class ScopedMessageBoxHook {
 public:
  explicit ScopedMessageBoxHook(MessageBoxHook hook) : previous_(SetMessageBoxHook(std::move(hook))) {}
  ~ScopedMessageBoxHook() { SetMessageBoxHook(std::move(previous_)); }
  ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
  ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

 private:
  MessageBoxHook previous_;
};

class ScopedSaveFileHook {
 public:
  explicit ScopedSaveFileHook(SaveFileHook hook) : previous_(SetSaveFileHook(std::move(hook))) {}
  ~ScopedSaveFileHook() { SetSaveFileHook(std::move(previous_)); }
  ScopedSaveFileHook(const ScopedSaveFileHook&) = delete;
  ScopedSaveFileHook& operator=(const ScopedSaveFileHook&) = delete;

 private:
  SaveFileHook previous_;
};

// The classic framework's choice of icon for a box that names none: the exclamation icon
// with OK (or OK and Cancel), the question icon with Yes and No (or Yes, No and Cancel).
UINT WithDefaultIcon(UINT type);

// "Description|pattern||" to the platform's form: the same pairs separated by NULs, ending
// in two NULs.
std::wstring FilterToPlatform(const std::wstring& filter);

}  // namespace ui

// A message box with the application's name as caption and the default icon.
int AfxMessageBox(const std::wstring& text, UINT type = MB_OK);

// The save-file dialog of the classic framework (save mode only).
class CFileDialog {
 public:
  // The explorer style and the flags given are used; `filter` as "Description|pattern||".
  CFileDialog(const std::wstring& defaultExtension, const std::wstring& initialName, DWORD flags,
              const std::wstring& filter, HWND owner = nullptr);
  // IDOK with a path chosen, IDCANCEL otherwise.
  INT_PTR DoModal();
  const std::wstring& GetPathName() const { return path_; }

 private:
  ui::SaveFileRequest request_;
  std::wstring path_;
};
