// Whole text files: read into one text, written back as one text.
#include <algorithm>

#include "files.h"
#include "text.h"

// The lines that nextLine gives, joined with CR LF.
template <class NextLine>
static void JoinLines(NextLine nextLine, std::wstring& text) {
  text.clear();
  std::wstring line;
  while (nextLine(line)) {
    if (!text.empty()) text += L"\r\n";
    text += line;
  }
}

// What goes into the file for a text: every CR LF written as LF.
static std::wstring FileContents(const std::wstring& text) { return text::ReplaceAll(text, L"\r\n", L"\n"); }

bool ReadTextFile(const wchar_t* path, std::wstring& text) {
  text.clear();
  CDPXStdioFile file;
  // Read while other programs may read it too; one that is writing it keeps it to itself.
  if (!file.OpenForRead(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  JoinLines([&file](std::wstring& line) { return file.ReadString(line); }, text);
  file.Close();
  return true;
}

bool TextFileBytes(const std::wstring& text, int encoding, std::string& bytes) {
  if (encoding < EncodingUtf8 || encoding > EncodingUtf16BE) encoding = EncodingAnsi;
  bytes = TextMark(TextEncoding(encoding));
  const std::wstring contents = FileContents(text);
  return contents.empty() || EncodeText(contents.c_str(), TextEncoding(encoding), bytes);
}

bool WriteTextFile(const std::wstring& text, const wchar_t* path, int encoding) {
  std::string bytes;
  return path && TextFileBytes(text, encoding, bytes) && WriteFileSafely(path, bytes);
}

void TextOfFileBytes(const std::string& bytes, std::wstring& text) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // The encoding as a file read from the disk shows it: by its first bytes only.
  size_t markLength = 0;
  const TextEncoding read = DetectTextEncoding(data, std::min(bytes.size(), kTextMarkProbe), markLength);
  markLength = std::min(markLength, bytes.size());
  CTextBytes source(data + markLength, bytes.size() - markLength);
  JoinLines([&source, read](std::wstring& line) { return ReadTextLine(source, read, line); }, text);
}

bool TextReadBack(const std::wstring& text, int encoding, std::wstring& readBack) {
  std::string bytes;
  if (!TextFileBytes(text, encoding, bytes)) return false;
  TextOfFileBytes(bytes, readBack);
  return true;
}
