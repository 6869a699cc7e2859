// Output of the automation helper: escaped fields, UTF-8 whatever the console code page.
#include "output.h"

#include <windows.h>

namespace {

// The first call only measures the UTF-8 length. The second converts into a buffer of that size.
// When the size is zero or the measuring fails, an empty write is made, and the write's own result
// is not checked.
void WriteUtf8(DWORD stream, const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

}  // namespace

// Each backslash is doubled, so a literal backslash-t in the text ("\\t" out) can never be read as
// an escaped tab ("\t" out).
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\\':
        out += L"\\\\";
        break;
      case L'\t':
        out += L"\\t";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\n':
        out += L"\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void PrintRecord(const std::vector<std::wstring>& fields) {
  std::wstring line;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Escape has already turned every tab in a field into \t, so a tab in the output is always a
    // field separator.
    if (i > 0) line += L'\t';
    line += Escape(fields[i]);
  }
  WriteUtf8(STD_OUTPUT_HANDLE, line + L"\n");
}

// The text is written as it stands, with no escaping, and always with one line end.
void PrintError(const std::wstring& line) { WriteUtf8(STD_ERROR_HANDLE, line + L"\n"); }
