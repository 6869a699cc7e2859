// Whole text files: read into one text, written back as one text.
#include "files.h"
#include "text.h"

// False, with text empty, when the file will not open; otherwise the lines read are joined with
// CRLF between them and none after the last.
bool ReadTextFile(const wchar_t* path, std::wstring& text) {
  text.clear();
  CDPXStdioFile file;
  if (!file.OpenForRead(path, CFile::modeRead)) return false;
  std::wstring line;
  while (file.ReadString(line)) {
    if (!text.empty()) text += L"\r\n";
    text += line;
  }
  file.Close();
  return true;
}

bool WriteTextFile(const std::wstring& text, const wchar_t* path, int encoding) {
  if (!path) return false;
  // Each CRLF becomes a lone LF before the contents are written.
  const std::wstring contents = text::ReplaceAll(text, L"\r\n", L"\n");
  return ReplaceFileSafely(path, encoding,
                           [&contents](CDPXStdioFile& file) { return file.WriteString(contents.c_str()); });
}
