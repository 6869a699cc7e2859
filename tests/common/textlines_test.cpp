// Text lines decoded and encoded without the platform's conversion where the bytes are plain
// (01-7F) give exactly what the conversion of the whole line gives, wherever the plain
// bytes stop: at odd bytes, zero bytes, CRs and the edges of the file's read buffer. Lines
// go into the room their reader gives; texts encoded one after another into one block
// give what each gives on its own.
#include "textlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codepage.h"
#include "files.h"
#include "tempfolder.h"

namespace {

// A read buffer's worth of bytes: lines are read through it from the file.
constexpr size_t kReadBlock = 64 * 1024;

// The lines of `bytes` as the conversion of each whole line gives them: split at LF, one CR
// before the LF dropped, the line read as the zero-ended text it starts.
std::vector<std::wstring> ConvertedLines(const std::string& bytes, unsigned codePage) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    std::string line = bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    std::wstring text;
    EXPECT_TRUE(MultiByteToText(line.c_str(), text, codePage));
    lines.push_back(text);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::vector<std::wstring> LinesOfBytes(const std::string& bytes, TextEncoding encoding) {
  CTextBytes source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::vector<std::wstring> lines;
  std::wstring line;
  while (ReadTextLine(source, encoding, line)) lines.push_back(line);
  return lines;
}

std::vector<std::wstring> LinesOfFile(const std::wstring& path) {
  std::vector<std::wstring> lines;
  CDPXStdioFile file;
  if (!file.OpenForRead(path.c_str(), CFile::modeRead)) return {L"<cannot open>"};
  std::wstring line;
  while (file.ReadString(line)) lines.push_back(line);
  return lines;
}

// Bytes that start, stop and interrupt runs of plain ones.
const std::vector<std::string> kOddBytes = {
    "\x80",
    "\x81",
    "\x8D",
    "\x8F",
    "\x90",
    "\x9D",
    "\x9F",  // 0x80-0x9F of code page 1252
    "\xA0",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xF0\x9F\x98\x80",  // well-formed UTF-8
    "\xC3",
    "\xE2\x82",
    "\xF0\x9F\x98",  // cut short
    "\xA9",
    "\xC0\x80",
    "\xE0\x80\x80",
    "\xED\xA0\x80",  // stray, overlong, surrogate
    "\xF5\x80\x80\x80",
    "\xFF",
    "\xFE",  // never in UTF-8
    std::string(1, '\0'),
    "\r",
    "\r\r",
    "\x7F",
    "\x01",
};

struct Encoding {
  TextEncoding encoding;
  unsigned codePage;
  std::string mark;
};
const Encoding kByteEncodings[] = {{EncodingAnsi, kCodePageAnsi, ""},
                                   {EncodingUtf8, kCodePageUtf8, "\xEF\xBB\xBF"}};

}  // namespace

TEST(TextLines, OddBytesAnywhereInALineDecodeAsTheWholeLineConverts) {
  for (const Encoding& e : kByteEncodings) {
    for (const std::string& odd : kOddBytes) {
      // Before, inside and after runs of plain bytes of every length a word scan could split at.
      std::string bytes;
      for (size_t before = 0; before < 9; ++before)
        for (size_t after = 0; after < 9; ++after) {
          bytes += std::string(before, 'a') + odd + std::string(after, 'b') + "\n";
          bytes += std::string(before, 'c') + odd + std::string(after, 'd') + "\r\n";
        }
      bytes += "end" + odd;  // a last line without LF
      SCOPED_TRACE(testing::Message() << "encoding " << e.encoding << ", byte " << int(uint8_t(odd[0])));
      EXPECT_EQ(LinesOfBytes(bytes, e.encoding), ConvertedLines(bytes, e.codePage));
    }
  }
}

TEST(TextLines, PlainLinesAroundLineFeedsAtEveryOffsetOfAWord) {
  for (const Encoding& e : kByteEncodings) {
    std::string bytes;
    for (size_t length = 0; length < 40; ++length) {
      bytes += std::string(length, char('A' + length % 26)) + "\n";
      bytes += std::string(length, 'x') + "\r\n";
      bytes += std::string(length, 'y') + "\r";  // a CR not before LF is kept
    }
    bytes += "\n\n\r\n";
    EXPECT_EQ(LinesOfBytes(bytes, e.encoding), ConvertedLines(bytes, e.codePage));
  }
}

TEST(TextLines, MixedLinesDecodeAsTheirConversion) {
  // Mostly plain lines with now and then an odd byte, as a settings file edited by hand.
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    unsigned roll = next() % 100;
    if (roll < 3)
      bytes += char(0x80 + next() % 0x80);
    else if (roll < 4)
      bytes += '\0';
    else if (roll < 9)
      bytes += '\n';
    else if (roll < 11)
      bytes += '\r';
    else
      bytes += char(0x20 + next() % 0x5F);
  }
  for (const Encoding& e : kByteEncodings)
    EXPECT_EQ(LinesOfBytes(bytes, e.encoding), ConvertedLines(bytes, e.codePage));
}

TEST(TextLines, LinesAcrossTheReadBufferDecodeAsTheirConversion) {
  // An odd byte, a zero, a CR LF or a cut UTF-8 sequence just before, at and after the
  // point where one read of the file ends and the next begins.
  const std::vector<std::string> across = {"\xC3\xA9",           "\xE2\x82\xAC", "\x80", "\x9F",
                                           std::string(1, '\0'), "\r\n",         "\xC3", "\xFF"};
  for (const Encoding& e : kByteEncodings) {
    for (const std::string& odd : across) {
      for (int shift = -4; shift <= 4; ++shift) {
        SCOPED_TRACE(testing::Message() << "encoding " << e.encoding << ", byte " << int(uint8_t(odd[0]))
                                        << ", shift " << shift);
        // The file's bytes after its mark are read in blocks from just after the mark.
        std::string body = "[Section]\r\n";
        const size_t oddAt = kReadBlock + size_t(shift);
        body += "Key = " + std::string(oddAt - body.size() - 6, 'v') + odd + "tail\r\n";
        body += "Next = " + std::string(kReadBlock, 'w') + "\r\nLast";
        TempFolder dir;
        WriteBytes(dir / L"t.ini", e.mark + body);
        EXPECT_EQ(LinesOfFile(dir / L"t.ini"), ConvertedLines(body, e.codePage));
      }
    }
  }
}

TEST(TextLines, EncodingGivesWhatTheConversionGives) {
  const std::vector<std::wstring> texts = {
      L"",
      L"Key = Value",
      L"\x7F\x01",
      L"ascii then \x80",
      L"\u00e9t\u00e9",
      L"\u20ac at the start",
      std::wstring(1000, L'p') + L"\u00fc",
      std::wstring(1000, L'q'),
      L"pair \xD83D\xDE00 here",
      L"lone \xD800 high",
      L"lone \xDC00 low",
      L"\xFFFF",
  };
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(testing::Message() << "length " << text.size());
    std::string converted;
    ASSERT_TRUE(TextToMultiByte(text.c_str(), converted, kCodePageUtf8));
    std::string bytes = "kept";
    ASSERT_TRUE(EncodeText(text.c_str(), EncodingUtf8, bytes));
    EXPECT_EQ(bytes, "kept" + converted);
    bytes = "kept";
    ASSERT_TRUE(EncodeText(text.c_str(), EncodingAnsi, bytes));
    EXPECT_EQ(bytes, "kept" + converted);
  }
}

namespace {

const TextEncoding kAllEncodings[] = {EncodingAnsi, EncodingUtf8, EncodingUtf16LE, EncodingUtf16BE};

bool IsUtf16(TextEncoding encoding) { return encoding == EncodingUtf16LE || encoding == EncodingUtf16BE; }

// The bytes of `text` in `encoding`, its zero characters included.
std::string Encoded(const std::wstring& text, TextEncoding encoding) {
  std::string bytes;
  for (size_t begin = 0;; ++begin) {
    const size_t zero = std::min(text.find(L'\0', begin), text.size());
    EXPECT_TRUE(EncodeText(text.substr(begin, zero - begin).c_str(), encoding, bytes));
    if (zero == text.size()) return bytes;
    bytes += std::string(IsUtf16(encoding) ? 2 : 1, '\0');
    begin = zero;
  }
}

}  // namespace

TEST(TextLines, OddCharactersAnywhereInATextEncodeAsItsConversion) {
  // Before, inside and after runs of plain characters of every length a word of units
  // could split at; characters whose low byte alone would look plain among them.
  const wchar_t odd[] = {0x80, 0xFF, 0x100, 0x17F, 0x7F00, 0xFF7F, 0xD800, 0xDC00, 0xFFFF, 0x7F, 0x01, 0};
  for (wchar_t c : odd) {
    for (size_t before = 0; before < 9; ++before)
      for (size_t after = 0; after < 9; ++after) {
        const std::wstring text = std::wstring(before, L'a') + c + std::wstring(after, L'b');
        SCOPED_TRACE(testing::Message()
                     << "character " << unsigned(c) << ", at " << before << " of " << text.size());
        std::string converted;
        ASSERT_TRUE(TextToMultiByte(text.c_str(), converted, kCodePageUtf8));
        CTextEncoder encoder(EncodingUtf8);
        ASSERT_TRUE(encoder.Append(text));
        EXPECT_EQ(std::string(encoder.Data(), encoder.Size()), converted);
        EXPECT_EQ(encoder.CutAtZero(), c == 0);
      }
  }
}

TEST(TextLines, RoomIsAskedOnceForEachLineThatHasCharacters) {
  // Plain and converted lines, one cut at a zero, empty ones, and a last one without LF.
  const std::wstring text(L"plain\r\n\u00e9t\u00e9 \u20ac\n\r\na\0b\n\nlast", 24);
  for (TextEncoding encoding : kAllEncodings) {
    SCOPED_TRACE(testing::Message() << "encoding " << encoding);
    const std::string bytes = Encoded(text, encoding);
    const std::vector<std::wstring> expected = LinesOfBytes(bytes, encoding);
    ASSERT_EQ(expected.size(), 6u);

    CTextBytes source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::vector<std::wstring> lines;
    std::wstring room;
    int asked = 0;
    while (ReadTextLine(source, encoding, [&room, &asked](size_t count) {
      ++asked;
      EXPECT_GT(count, 0u);
      room.assign(count, L'#');
      return &room[0];
    })) {
      lines.push_back(asked ? room : std::wstring());
      EXPECT_LE(asked, 1);
      asked = 0;
    }
    EXPECT_EQ(lines, expected);
  }

  // A room that has none to give fails the line that needs it, and only that line.
  const std::string bytes = "x\n\ny";
  CTextBytes source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  auto none = [](size_t) -> wchar_t* { return nullptr; };
  EXPECT_FALSE(ReadTextLine(source, EncodingUtf8, none));
  EXPECT_TRUE(ReadTextLine(source, EncodingUtf8, none));  // the empty line
  std::wstring line;
  EXPECT_TRUE(ReadTextLine(source, EncodingUtf8, line));
  EXPECT_EQ(line, L"y");
}

TEST(TextLines, EncoderAppendsEachTextUpToAZeroAsItsOwnConversion) {
  const std::wstring texts[] = {
      L"Key",    L" = ",        L"\u00e9t\u00e9",     std::wstring(L"cut\0here", 8), L"",
      L"\xD800", L"\xDC00 low", L"pair \xD83D\xDE00", std::wstring(1, L'\0'),        std::wstring(3000, L'p'),
  };
  for (TextEncoding encoding : kAllEncodings) {
    SCOPED_TRACE(testing::Message() << "encoding " << encoding);
    CTextEncoder encoder(encoding);
    // A cleared encoder starts again, in the room it has.
    for (int round = 0; round < 2; ++round) {
      encoder.Clear();
      std::string expected;
      for (const std::wstring& text : texts) {
        ASSERT_TRUE(encoder.Append(text));
        EXPECT_EQ(encoder.CutAtZero(), text.find(L'\0') != std::wstring::npos);
        const std::wstring upToZero(text.c_str());
        if (IsUtf16(encoding)) {
          for (wchar_t unit : upToZero) {
            const char low = char(unit & 0xFF), high = char((unit >> 8) & 0xFF);
            expected += encoding == EncodingUtf16LE ? std::string{low, high} : std::string{high, low};
          }
        } else {
          std::string converted;
          ASSERT_TRUE(TextToMultiByte(upToZero.c_str(), converted, kCodePageUtf8));
          expected += converted;
        }
      }
      EXPECT_EQ(std::string(encoder.Data(), encoder.Size()), expected);
    }
  }
}
