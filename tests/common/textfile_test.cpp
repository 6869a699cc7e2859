// Whole text files: read as one text with CR LF, written back with LF in a chosen encoding
// (what a failed write leaves is tested with the other writers in files_test.cpp).
#include <gtest/gtest.h>

#include "files.h"
#include "tempfolder.h"

TEST(TextFile, ReadsTheWholeFileInAnyEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"blank line kept inside", "a\n\nb", L"a\r\n\r\nb"},
      {"blank lines at the start dropped", "\n\nb\n", L"b"},
      {"CR LF reads as LF does", "a\r\n\r\nb\r\n", L"a\r\n\r\nb"},
      {"utf-8", "\xEF\xBB\xBF\xC3\xA9\n<%systemdir%>", L"\u00e9\r\n<%systemdir%>"},
      {"utf-16le", std::string("\xFF\xFE\xE9\0\n\0x\0", 8), L"\u00e9\r\nx"},
      {"utf-16be", std::string("\xFE\xFF\0\xE9\0\n\0x", 8), L"\u00e9\r\nx"},
      {"ansi 1252", "\xE9\r\nx", L"\u00e9\r\nx"},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteBytes(dir / L"t.xml", c.bytes);
    std::wstring text = L"stale";
    EXPECT_TRUE(ReadTextFile((dir / L"t.xml").c_str(), text));
    EXPECT_EQ(text, c.text);
  }
  TempFolder dir;
  std::wstring text = L"stale";
  EXPECT_FALSE(ReadTextFile((dir / L"missing.xml").c_str(), text));
  EXPECT_EQ(text, L"");
}

TEST(TextFile, WritesLineFeedsInTheChosenEncoding) {
  struct Case {
    std::wstring text;
    int encoding;
    std::string bytes;
  } cases[] = {
      {L"", 0, ""},
      {L"a\r\nb", 0, "a\nb"},
      {L"\u00e9\r\n\r\nx\r", 0, "\xC3\xA9\n\nx\r"},
      {L"a\r\nb", EncodingUtf8,
       "\xEF\xBB\xBF"
       "a\nb"},
      {L"a\r\nb", EncodingUtf16LE,
       std::string("\xFF\xFE"
                   "a\0\n\0b\0",
                   8)},
      {L"a\r\nb", EncodingUtf16BE, std::string("\xFE\xFF\0a\0\n\0b", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TempFolder dir;
    const std::wstring path = dir / L"out.xml";
    WriteBytes(path, "older and longer contents");
    EXPECT_TRUE(WriteTextFile(c.text, path.c_str(), c.encoding));
    EXPECT_EQ(ReadBytes(path), c.bytes);
    EXPECT_EQ(dir.Files().size(), 1u);
  }
  TempFolder dir;
  EXPECT_TRUE(WriteTextFile(L"", (dir / L"new.xml").c_str(), 0));
  EXPECT_EQ(ReadBytes(dir / L"new.xml"), "");
  EXPECT_FALSE(WriteTextFile(L"new", nullptr, 0));  // no path: nothing to write
}

TEST(TextFile, AnsiFileComesBackAsUtf8) {
  TempFolder dir;
  const std::wstring path = dir / L"profileorder.xml";
  WriteBytes(path, "<a>\xE9</a>\r\n<b/>\r\n");
  std::wstring text;
  ASSERT_TRUE(ReadTextFile(path.c_str(), text));
  ASSERT_TRUE(WriteTextFile(text, path.c_str(), 0));
  EXPECT_EQ(ReadBytes(path), "<a>\xC3\xA9</a>\n<b/>");
}

// Worked out without a file, the text read back must be what a real write and read give.
TEST(TextFile, ReadBackIsThatOfWritingAndReading) {
  const std::wstring texts[] = {
      L"",
      L"<profileorder>\r\n\t<id>a</id>\r\r\n</profileorder>",  // CR CR LF reaches the file as CR LF
      L"\r\n\r\nafter blank lines\r\n",
      L"first\r\n\r\nthird\r\n\r\n",
      L"caf\u00e9 \u00c3\u00a9\r\nx",  // written as UTF-8, read back as ANSI
      L"\u0418\u043c\u044f \U0001F600\nlone LF\rlone CR",
      L"half a pair \xD800 cannot be UTF-8",
  };
  for (int encoding : {0, int(EncodingUtf8), int(EncodingUtf16LE), int(EncodingUtf16BE)})
    for (const std::wstring& text : texts) {
      SCOPED_TRACE(::testing::Message() << "encoding " << encoding << ", text of " << text.size());
      TempFolder dir;
      const std::wstring path = dir / L"t.xml";
      std::wstring fromFile = L"stale", worked = L"stale";
      bool written = WriteTextFile(text, path.c_str(), encoding);
      ASSERT_EQ(written, TextReadBack(text, encoding, worked));
      if (!written) continue;
      ASSERT_TRUE(ReadTextFile(path.c_str(), fromFile));
      EXPECT_EQ(fromFile, worked);
    }
}
