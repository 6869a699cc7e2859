// Message boxes and the save-file dialog: the platform's by default, a test's hook when installed.
#include "ui.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "app.h"

namespace ui {

namespace {

MessageBoxHook& CurrentMessageBoxHook() {
  // Held in a function-local static, so the hook is built on first use.
  static MessageBoxHook hook;
  return hook;
}

SaveFileHook& CurrentSaveFileHook() {
  static SaveFileHook hook;
  return hook;
}

bool PlatformSaveFileName(const SaveFileRequest& request, std::wstring& path) {
  // Room for long paths: the caller, not the buffer, decides which lengths are acceptable.
  std::vector<wchar_t> buffer(32768, L'\0');
  // At most size - 1 units are copied, so the buffer keeps a closing NUL; a longer name is cut.
  request.initialName.copy(buffer.data(), std::min(request.initialName.size(), buffer.size() - 1));
  std::wstring filter = FilterToPlatform(request.filter);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = request.owner;
  // An empty filter text is passed as null, so the dialog offers no file types.
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
  ofn.Flags = request.flags;
  using SaveFn = BOOL(WINAPI*)(OPENFILENAMEW*);
  // The function is looked up once and kept; when it cannot be found, the call reports a cancel.
  static const auto save = AfxSystemFunction<SaveFn>(L"comdlg32.dll", "GetSaveFileNameW");
  if (!save || !save(&ofn)) return false;
  // The chosen path is read up to its first NUL.
  path = buffer.data();
  return true;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  MessageBoxRequest request{owner, text, caption, type};
  // An empty hook is false here, so the platform's box is shown.
  if (const MessageBoxHook& hook = CurrentMessageBoxHook()) return hook(request);
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

bool ShowSaveFileDialog(const SaveFileRequest& request, std::wstring& path) {
  if (const SaveFileHook& hook = CurrentSaveFileHook()) return hook(request, path);
  return PlatformSaveFileName(request, path);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // The old hook is moved out first so it can be handed back, which lets the scoped hooks restore
  // it.
  MessageBoxHook previous = std::move(CurrentMessageBoxHook());
  CurrentMessageBoxHook() = std::move(hook);
  return previous;
}

SaveFileHook SetSaveFileHook(SaveFileHook hook) {
  SaveFileHook previous = std::move(CurrentSaveFileHook());
  CurrentSaveFileHook() = std::move(hook);
  return previous;
}

UINT WithDefaultIcon(UINT type) {
  // A type that already names an icon is returned unchanged.
  if ((type & MB_ICONMASK) != 0) return type;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
      return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return type | MB_ICONQUESTION;
    // Other button sets, such as Abort, Retry and Ignore, get no icon.
    default:
      return type;
  }
}

std::wstring FilterToPlatform(const std::wstring& filter) {
  std::wstring result = filter;
  for (wchar_t& c : result)
    if (c == L'|') c = L'\0';
  // The list ends with two NULs however the text ended ("||", "|" or nothing).
  while (!result.empty() && result.back() == L'\0') result.pop_back();
  // Example: "Text|*.txt||" becomes "Text\0*.txt" after trimming, then "Text\0*.txt\0\0"; an empty
  // filter stays empty.
  if (!result.empty()) result.append(2, L'\0');
  return result;
}

}  // namespace ui

int AfxMessageBox(const std::wstring& text, UINT type) {
  HWND owner = ::GetActiveWindow();
  return ui::ShowMessageBox(owner, text, AfxGetAppName(), ui::WithDefaultIcon(type));
}

CFileDialog::CFileDialog(const std::wstring& defaultExtension, const std::wstring& initialName, DWORD flags,
                         const std::wstring& filter, HWND owner)
    : request_{owner, initialName, defaultExtension, filter, flags | OFN_EXPLORER | OFN_ENABLESIZING} {}

INT_PTR CFileDialog::DoModal() {
  std::wstring path;
  // A cancel leaves any earlier path_ in place.
  if (!ui::ShowSaveFileDialog(request_, path)) return IDCANCEL;
  path_ = path;
  return IDOK;
}
