// Writes to the console of the program that started the tool, or to redirected output.
#include "consoleoutput.h"

#include "codepage.h"
#include "fileio.h"
#include "text.h"

namespace {
// The standard handles are the process's, not ours to close: only checked like ours.
bool IsUsable(HANDLE handle) { return CScopedHandle::IsUsable(handle); }
}  // namespace

CConsoleOutput::CConsoleOutput() {
  // A GUI program has no console of its own; handles redirected by the parent stay
  // valid, and only the others are taken from the parent's console.
  out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  error_ = GetStdHandle(STD_ERROR_HANDLE);
  if ((!IsUsable(out_) || !IsUsable(error_)) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    console_.OpenAs(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    OPEN_EXISTING, 0);
    if (!IsUsable(out_)) out_ = console_.Handle();
    if (!IsUsable(error_)) error_ = console_.Handle();
  }
  outIsConsole_ = IsConsole(out_);
  errorIsConsole_ = IsConsole(error_);
}

bool CConsoleOutput::IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return IsUsable(handle) && GetConsoleMode(handle, &mode);
}

CConsoleOutput::~CConsoleOutput() = default;

void CConsoleOutput::Text(const std::wstring& text, bool toError) {
  Write(toError ? error_ : out_, toError ? errorIsConsole_ : outIsConsole_, text::ReplaceAll(text, L"\n", L"\r\n"));
}

void CConsoleOutput::Write(HANDLE handle, bool console, const std::wstring& text) {
  if (!IsUsable(handle) || text.empty()) return;
  DWORD written = 0;
  if (console) {
    WriteConsoleW(handle, text.c_str(), DWORD(text.size()), &written, nullptr);
    return;
  }
  // Redirected to a file or pipe: UTF-8, so that any reader gets every character.
  std::string bytes;
  if (TextToMultiByte(text.c_str(), bytes, kCodePageUtf8)) fs::WriteAll(handle, bytes.data(), bytes.size());
}
