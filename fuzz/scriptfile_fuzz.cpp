// A settings file's bytes, loaded and saved as the script file class does: byte-order mark,
// lines, items, and the bytes a save writes. A saved file loads and saves to the same bytes.
#include <algorithm>

#include "codepage.h"
#include "fuzz_support.h"
#include "scriptfile.h"
#include "textlines.h"

namespace {

// The items of a whole file, as Load reads them, and the lines they come from.
bool LoadItems(const uint8_t* data, size_t size, CDPXScriptItemList& items, TextEncoding& encoding,
               std::vector<std::wstring>* lines = nullptr) {
  size_t markLength = 0;
  encoding = DetectTextEncoding(data, size, markLength);
  if (lines) {
    CTextBytes bytes(data + markLength, size - markLength);
    std::wstring line;
    while (ReadTextLine(bytes, encoding, line)) lines->push_back(line);
  }
  CTextBytes bytes(data + markLength, size - markLength);
  return ReadScriptItems(items, bytes, encoding);
}

// Bytes handed out a few at a time, as a file's read buffer refills: a line that runs
// across refills comes out as from one block.
class CChunkedBytes final : public CTextByteSource {
 public:
  CChunkedBytes(const uint8_t* data, size_t size, size_t chunk) : data_(data), size_(size), chunk_(chunk) {}

 private:
  bool Refill() override {
    size_t count = std::min(chunk_, size_ - position_);
    SetAtHand(data_ + position_, count);
    position_ += count;
    return count != 0;
  }
  const uint8_t* data_;
  size_t size_, position_ = 0, chunk_;
};

void CheckChunkedReading(const uint8_t* data, size_t size, const std::vector<std::wstring>& lines,
                         const CDPXScriptItemList& items) {
  size_t markLength = 0;
  TextEncoding encoding = DetectTextEncoding(data, size, markLength);
  CChunkedBytes source(data + markLength, size - markLength, 1 + size % 7);
  std::wstring line;
  for (const std::wstring& expected : lines) {
    FUZZ_CHECK(ReadTextLine(source, encoding, line));
    FUZZ_CHECK(line == expected);
  }
  FUZZ_CHECK(!ReadTextLine(source, encoding, line));

  // The items too, whose lines are decoded into the text their list keeps.
  CChunkedBytes again(data + markLength, size - markLength, 1 + size % 7);
  CDPXScriptItemList chunked;
  FUZZ_CHECK(ReadScriptItems(chunked, again, encoding));
  FUZZ_CHECK(chunked.GetCount() == items.GetCount());
  for (POSITION a = items.GetHeadPosition(), b = chunked.GetHeadPosition(); a && b;) {
    const CDPXScriptItem* x = items.GetItem(a);
    const CDPXScriptItem* y = chunked.GetItem(b);
    FUZZ_CHECK(x->type == y->type && x->section == y->section && x->key == y->key && x->text == y->text);
    items.GetNext(a);
    chunked.GetNext(b);
  }
}

// UTF-16 files hold any line exactly: written with their mark and read back, the lines
// come back as they were.
void CheckUtf16RoundTrip(const std::vector<std::wstring>& lines, TextEncoding encoding) {
  std::string bytes = TextMark(encoding);
  for (const std::wstring& line : lines) {
    FUZZ_CHECK(EncodeText(line.c_str(), encoding, bytes));
    FUZZ_CHECK(EncodeText(L"\r\n", encoding, bytes));
  }
  size_t markLength = 0;
  FUZZ_CHECK(DetectTextEncoding(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), markLength) ==
             encoding);
  CTextBytes source(reinterpret_cast<const uint8_t*>(bytes.data()) + markLength, bytes.size() - markLength);
  std::wstring line;
  for (const std::wstring& expected : lines) {
    FUZZ_CHECK(ReadTextLine(source, encoding, line));
    FUZZ_CHECK(line == expected);
  }
  FUZZ_CHECK(!ReadTextLine(source, encoding, line));
}

// A file's lines do not depend on its encoding: the lines of a UTF-16 file are those of
// the same characters in UTF-8 (surrogates aside, which UTF-8 cannot hold alone).
void CheckSameLinesAsUtf8(const uint8_t* data, size_t size, TextEncoding encoding,
                          const std::vector<std::wstring>& lines) {
  if (encoding != EncodingUtf16LE && encoding != EncodingUtf16BE) return;
  std::wstring units;
  for (size_t i = 2; i + 1 < size; i += 2)
    units += encoding == EncodingUtf16LE ? wchar_t(data[i] | (data[i + 1] << 8))
                                         : wchar_t((data[i] << 8) | data[i + 1]);
  std::string utf8;
  for (size_t begin = 0; begin < units.size();) {
    size_t zero = std::min(units.find(L'\0', begin), units.size());
    std::wstring run = units.substr(begin, zero - begin);
    for (wchar_t c : run)
      if (c >= 0xD800 && c <= 0xDFFF) return;
    std::string bytes;
    FUZZ_CHECK(TextToMultiByte(run.c_str(), bytes, kCodePageUtf8));
    utf8 += bytes;
    if (zero < units.size()) utf8 += '\0';
    begin = zero + 1;
  }
  CTextBytes source(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
  std::wstring line;
  for (const std::wstring& expected : lines) {
    FUZZ_CHECK(ReadTextLine(source, EncodingUtf8, line));
    FUZZ_CHECK(line == expected);
  }
  FUZZ_CHECK(!ReadTextLine(source, EncodingUtf8, line));
}

// The bytes Save writes for the items.
std::string SaveItems(CDPXScriptItemList& items) {
  std::string bytes = TextMark(kScriptFileEncoding);
  DropBlankEndLines(items);
  bool written = WriteScriptItems(items, kScriptFileEncoding, [&bytes](const char* data, size_t size) {
    bytes.append(data, size);
    return true;
  });
  FUZZ_CHECK(written);
  return bytes;
}

std::string RoundTrip(const std::string& saved, bool& hadInvalid) {
  CDPXScriptItemList items;
  TextEncoding encoding;
  FUZZ_CHECK(LoadItems(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), items, encoding));
  FUZZ_CHECK(encoding == kScriptFileEncoding);
  hadInvalid = false;
  for (POSITION pos = items.GetHeadPosition(); pos;)
    hadInvalid = static_cast<CDPXScriptItem*>(items.GetNext(pos))->type == Invalid || hadInvalid;
  return SaveItems(items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDPXScriptItemList items;
  TextEncoding encoding;
  std::vector<std::wstring> lines;
  FUZZ_CHECK(LoadItems(data, size, items, encoding, &lines));
  CheckUtf16RoundTrip(lines, size % 2 ? EncodingUtf16BE : EncodingUtf16LE);
  CheckSameLinesAsUtf8(data, size, encoding, lines);
  CheckChunkedReading(data, size, lines, items);
  bool hadInvalid = false;
  for (POSITION pos = items.GetHeadPosition(); pos;)
    hadInvalid = static_cast<CDPXScriptItem*>(items.GetNext(pos))->type == Invalid || hadInvalid;
  const std::string first = SaveItems(items);

  bool againInvalid = true;
  const std::string second = RoundTrip(first, againInvalid);
  // A saved file holds no header without its bracket: those were written as blank lines.
  FUZZ_CHECK(!againInvalid);
  if (!hadInvalid) {
    FUZZ_CHECK(second == first);
  } else {
    // Such blank lines at the file's ends go at the next save; from then on it is stable.
    FUZZ_CHECK(second.size() <= first.size());
    FUZZ_CHECK(RoundTrip(second, againInvalid) == second);
  }
  return 0;
}
