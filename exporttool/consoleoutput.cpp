// Writes to the console of the program that started cfgpack.exe, or to redirected output.
#include "consoleoutput.h"

#include "paths.h"
#include "text.h"

namespace {
bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
}  // namespace

CConsoleOutput::CConsoleOutput() {
  // A GUI program has no console of its own; handles redirected by the parent stay
  // valid, and only the others are taken from the parent's console.
  out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  error_ = GetStdHandle(STD_ERROR_HANDLE);
  if (IsUsable(out_) && IsUsable(error_)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (!IsUsable(out_)) out_ = console_;
  if (!IsUsable(error_)) error_ = console_;
}

CConsoleOutput::~CConsoleOutput() {
  if (IsUsable(console_)) CloseHandle(console_);
}

void CConsoleOutput::Text(const std::wstring& text, bool toError) {
  Write(toError ? error_ : out_, text::ReplaceAll(text, L"\n", L"\r\n"));
}

void CConsoleOutput::Write(HANDLE handle, const std::wstring& text) {
  if (!IsUsable(handle) || text.empty()) return;
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, text.c_str(), DWORD(text.size()), &written, nullptr);
    return;
  }
  // Redirected to a file or pipe: UTF-8, so that any reader gets every character.
  std::string bytes;
  if (TextToMultiByte(text.c_str(), bytes, CP_UTF8) && !bytes.empty())
    WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}
