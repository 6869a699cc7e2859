// Text output of a GUI program started from a command line: the parent's console, or
// whatever standard output and error were redirected to.
#pragma once
#include <windows.h>

#include <string>

#include "fileio.h"

class CConsoleOutput {
 public:
  // Takes the inherited standard handles, attaching to the parent's console for those
  // that were not redirected.
  CConsoleOutput();
  ~CConsoleOutput();
  CConsoleOutput(const CConsoleOutput&) = delete;
  CConsoleOutput& operator=(const CConsoleOutput&) = delete;

  // Writes the text and a line end; a lost line is not an error of the export.
  void Line(const std::wstring& text) { Write(out_, outIsConsole_, text + L"\r\n"); }
  void ErrorLine(const std::wstring& text) { Write(error_, errorIsConsole_, text + L"\r\n"); }
  // Several lines separated by "\n".
  void Text(const std::wstring& text, bool toError);

 private:
  static bool IsConsole(HANDLE handle);
  static void Write(HANDLE handle, bool console, const std::wstring& text);
  HANDLE out_ = nullptr;
  HANDLE error_ = nullptr;
  // Asked once: an export prints a line per file, and under Wine each question is a round trip.
  bool outIsConsole_ = false;
  bool errorIsConsole_ = false;
  fs::File console_;  // the parent's console, when this program opened it
};
