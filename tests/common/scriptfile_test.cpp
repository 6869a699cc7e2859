// Settings files: line classification, lookups, changes with their insertion points, saving,
// large files.
#include "scriptfile.h"

#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "tempfolder.h"

namespace {

// The UTF-8 byte-order mark, which every saved file starts with.
const std::string kMark = "\xEF\xBB\xBF";

// Builds the bytes a save should produce: the mark, then each line followed by CRLF, the last line
// included.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string bytes = kMark;
  for (const char* line : lines) bytes += std::string(line) + "\r\n";
  return bytes;
}

// Looks in the named section, not the current one; because GetValue clears its output when the key
// is missing, a missing key yields an empty string.
std::wstring Value(const CDPXScriptFile& file, const std::wstring& section, const std::wstring& key) {
  std::wstring value;
  file.GetValue(key, value, false, section);
  return value;
}

}  // namespace

// Blank lines become empty comments. A header keeps everything up to its last ']', spaces inside
// included, and drops what follows. A header without ']' is Invalid and is written as an empty
// line. A key line splits at its first '=', trims both sides and is rewritten as "k = v". An empty
// key, or a key holding a quote character, makes the whole trimmed line Other text.
TEST(ScriptItem, ClassifiesLines) {
  struct Case {
    const wchar_t* line;
    int type;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* text;
    const wchar_t* written;
  } cases[] = {
      {L"", Comment, L"", L"", L"", L""},
      {L" \t ", Comment, L"", L"", L"", L""},
      {L"  ; note = x ", Comment, L"", L"", L"; note = x", L"; note = x"},
      {L"[Sec] trailing", Section, L"Sec", L"", L"", L"[Sec]"},
      {L"[a]b]", Section, L"a]b", L"", L"", L"[a]b]"},
      {L"[ A ]", Section, L" A ", L"", L"", L"[ A ]"},
      {L"[]", Section, L"", L"", L"", L"[]"},
      {L"[abc", Invalid, L"", L"", L"", L""},
      {L"[abc=1", Invalid, L"", L"", L"", L""},
      {L"Key=Value", KeyValue, L"cur", L"Key", L"Value", L"Key = Value"},
      {L"  Key   =   Value  ", KeyValue, L"cur", L"Key", L"Value", L"Key = Value"},
      {L"a = b = c", KeyValue, L"cur", L"a", L"b = c", L"a = b = c"},
      {L"k = \"x\" = 'y'", KeyValue, L"cur", L"k", L"\"x\" = 'y'", L"k = \"x\" = 'y'"},
      {L"k=", KeyValue, L"cur", L"k", L"", L"k = "},
      {L"#k=v", KeyValue, L"cur", L"#k", L"v", L"#k = v"},
      {L"=value", Other, L"cur", L"", L"=value", L"=value"},
      {L"\"q\" = 1", Other, L"cur", L"", L"\"q\" = 1", L"\"q\" = 1"},
      {L"it's = 1", Other, L"cur", L"", L"it's = 1", L"it's = 1"},
      {L"  plain text ", Other, L"cur", L"", L"plain text", L"plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CDPXScriptItem item;
    // The stale key shows that SetLine resets fields left over from an earlier line.
    item.key = L"stale";
    // SetLine succeeds even for an Invalid line; the section passed in is stored only on key and
    // Other lines.
    EXPECT_TRUE(item.SetLine(c.line, L"cur"));
    EXPECT_EQ(item.GetType(), c.type);
    EXPECT_EQ(item.section, c.section);
    EXPECT_EQ(item.key, c.key);
    EXPECT_EQ(item.text, c.text);
    std::wstring line;
    item.GetLine(line);
    EXPECT_EQ(line, c.written);
  }
}

TEST(ScriptItem, AccessorsAnswerOnlyForTheirType) {
  CDPXScriptItem item;
  item.SetLine(L"k = v", L"S");
  std::wstring a = L"-", b = L"-", c = L"-";
  // Each accessor answers false and leaves its outputs untouched unless the line is of its type;
  // GetEntry also returns the section.
  EXPECT_FALSE(item.GetSectionName(a));
  EXPECT_FALSE(item.GetText(a));
  EXPECT_EQ(a, L"-");
  ASSERT_TRUE(item.GetEntry(a, b, c));
  EXPECT_EQ(a + L"|" + b + L"|" + c, L"k|v|S");

  item.SetLine(L"; c", L"S");
  EXPECT_FALSE(item.GetKeyValue(a, b));
  ASSERT_TRUE(item.GetText(a));
  EXPECT_EQ(a, L"; c");

  // A type number outside the known range reads back as Invalid.
  item.type = 9;
  EXPECT_EQ(item.GetType(), Invalid);
}

TEST(ScriptFile, RoundTripNormalizesTheFile) {
  TempFolder dir;
  const std::wstring path = dir / L"Config.dat";
  // Blank lines at the start and end are dropped, "[abc" becomes an empty line, mixed LF and CRLF
  // endings become CRLF, and the mark is added.
  WriteBytes(path,
             "\n  \r\n; comment = x\n  Top=1  \n[General] trailing\r\nKey=Value\n  Key2   =   Value 2  \n"
             "\n[abc\n[a]b]\n#k=v\n\"q\"=x\njust text\n\r\n\n");
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  // A key above the first header sits in section ""; section and key names match in any letter
  // case.
  EXPECT_EQ(Value(file, L"", L"top"), L"1");
  EXPECT_EQ(Value(file, L"general", L"KEY2"), L"Value 2");
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(ReadBytes(path), Lines({"; comment = x", "Top = 1", "[General]", "Key = Value", "Key2 = Value 2",
                                    "", "", "[a]b]", "#k = v", "\"q\"=x", "just text"}));
  // The saved form is stable.
  ASSERT_TRUE(file.Load());
  // Loading and saving the saved form again changes no byte.
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(ReadBytes(path), Lines({"; comment = x", "Top = 1", "[General]", "Key = Value", "Key2 = Value 2",
                                    "", "", "[a]b]", "#k = v", "\"q\"=x", "just text"}));
}

TEST(ScriptFile, LookupsIgnoreCaseOfAToZOnly) {
  TempFolder dir;
  const std::wstring path = dir / L"a.ini";
  WriteBytes(path, kMark + "[GENERAL]\nversion = 3\n[\xC3\x89t\xC3\xA9]\nk = 1\nnum = -12abc\nbad = x1\n");
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  EXPECT_EQ(Value(file, L"  general ", L" Version "), L"3");
  EXPECT_EQ(Value(file, L"\u00c9t\u00e9", L"K"), L"1");
  EXPECT_EQ(Value(file, L"\u00e9t\u00e9", L"k"), L"");  // only A-Z fold: not found

  std::wstring out = L"kept";
  // A blank key fails and leaves the output as it was; a missing key also fails, but clears the
  // output.
  EXPECT_FALSE(file.GetValue(L"  ", out, false, L"GENERAL"));
  EXPECT_EQ(out, L"kept");
  EXPECT_FALSE(file.GetValue(L"missing", out, false, L"GENERAL"));
  EXPECT_EQ(out, L"");

  file.SetCurrentSection(L"  \u00c9t\u00e9  ");
  EXPECT_EQ(file.currentSection, L"\u00c9t\u00e9");
  EXPECT_TRUE(file.GetValue(L"k", out, true, L"GENERAL"));  // the section argument is ignored
  EXPECT_EQ(out, L"1");
}

TEST(ScriptFile, GetIntReadsLikePercentD) {
  TempFolder dir;
  const std::wstring path = dir / L"n.ini";
  WriteBytes(path, "[S]\na =   42\nb = +7\nc = 12abc\nd = x1\ne =\n");
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  struct {
    const wchar_t* key;
    bool ok;
    int number;
  } cases[] = {{L"a", true, 42}, {L"b", true, 7},  {L"c", true, 12},
               {L"d", false, 0}, {L"e", false, 0}, {L"zz", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    int number = 99;
    EXPECT_EQ(file.GetInt(c.key, number, false, L"s"), c.ok);
    EXPECT_EQ(number, c.number);
  }
}

TEST(ScriptFile, NewKeysFollowTheLastBlockOfTheirSection) {
  TempFolder dir;
  const std::wstring path = dir / L"Config.dat";
  WriteBytes(path,
             "[A]\nk1 = first\n; between\n[B]\nx = 1\n[a]\nk1 = second\nk2 = 2\n; trailing\nloose line\n\n");
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  EXPECT_EQ(Value(file, L"A", L"k1"), L"first");

  // The first matching "k1" across the blocks of "A" is changed; the value is trimmed and the key
  // is written as the caller spells it. The new key "k3" goes after the last key line of the last
  // block, before "; trailing". The new section "[New]" is added at the end, after the trailing
  // blank line has been dropped.
  EXPECT_TRUE(file.SetValue(L"K1", L" changed ", false, L"a"));
  EXPECT_TRUE(file.SetValue(L"k3", L"3", false, L"A"));
  EXPECT_TRUE(file.SetValue(L"n", L"", false, L"New"));
  // The key is written as the caller spells it.
  EXPECT_EQ(ReadBytes(path), Lines({"[A]", "K1 = changed", "; between", "[B]", "x = 1", "[a]", "k1 = second",
                                    "k2 = 2", "k3 = 3", "; trailing", "loose line", "[New]", "n = "}));
  ASSERT_TRUE(file.Load());
  // A key saved with an empty value is still found.
  EXPECT_EQ(Value(file, L"new", L"n"), L"");
  std::wstring out;
  EXPECT_TRUE(file.GetValue(L"n", out, false, L"New"));
}

TEST(ScriptFile, NewKeyGoesAfterAnEmptyHeaderAndNewSectionAfterTrailingBlanks) {
  TempFolder dir;
  const std::wstring path = dir / L"c.dat";
  WriteBytes(path, "top = 0\n[Empty]\n; note\n\n");
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  // A section with no key lines takes its first key straight after its header, and the new
  // top-level key follows "top = 0" ahead of the first header.
  EXPECT_TRUE(file.SetValue(L"k", L"v", false, L"Empty"));
  EXPECT_TRUE(file.SetValue(L"t", L"1", false, L""));
  EXPECT_EQ(ReadBytes(path), Lines({"top = 0", "t = 1", "[Empty]", "k = v", "; note"}));
}

TEST(ScriptFile, KeysThatAreNoKeysAreStoredAsTheirLineType) {
  TempFolder dir;
  CDPXScriptFile file;
  file.fileName = dir / L"k.dat";
  // "a=b" is written as the line "a = b = 1", which reads back under the key "a"; "\"q\"" becomes
  // an Other line and ";c" becomes a comment, so neither can be found again by its key.
  EXPECT_TRUE(file.SetValue(L"a=b", L"1", false, L"S"));
  EXPECT_TRUE(file.SetValue(L"\"q\"", L"1", false, L"S"));
  EXPECT_TRUE(file.SetValue(L";c", L"1", false, L"S"));
  EXPECT_EQ(Value(file, L"S", L"a=b"), L"");
  EXPECT_EQ(Value(file, L"S", L"\"q\""), L"");
  // Only the real key line is an insertion point, so ";c" goes before the quoted line.
  EXPECT_EQ(ReadBytes(file.fileName), Lines({"[S]", "a = b = 1", ";c = 1", "\"q\" = 1"}));
  // A blank key is refused.
  EXPECT_FALSE(file.SetValue(L"  ", L"1", false, L"S"));
}

TEST(ScriptFile, SectionsAndKeysAreBorrowed) {
  TempFolder dir;
  const std::wstring path = dir / L"s.dat";
  WriteBytes(path, "[One]\na = 1\n[Two]\nb = 2\n[ONE]\nc = 3\n[one]\n");
  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  std::wstring name, key, value;
  {
    CDPXScriptItemList sections;
    // The null entry must vanish, because the list is emptied before it is filled.
    sections.AddTail(nullptr);  // a used list is emptied first
    ASSERT_TRUE(file.GetSections(sections));
    // Only the first header of each name counts, in any letter case, so "[ONE]" and "[one]" add
    // nothing.
    ASSERT_EQ(sections.GetCount(), 2);
    ASSERT_TRUE(sections.GetItem(sections.GetHeadPosition())->GetSectionName(name));
    EXPECT_EQ(name, L"One");
    ASSERT_TRUE(sections.GetItem(sections.GetTailPosition())->GetSectionName(name));
    EXPECT_EQ(name, L"Two");

    CDPXScriptItemList keys;
    // The name is trimmed, and keys are gathered from every block of the section: "a" from "[One]"
    // and "c" from "[ONE]".
    ASSERT_TRUE(file.GetKeys(L" one ", keys));
    ASSERT_EQ(keys.GetCount(), 2);
    std::wstring joined;
    for (POSITION pos = keys.GetHeadPosition(); pos;) {
      static_cast<CDPXScriptItem*>(keys.GetNext(pos))->GetKeyValue(key, value);
      joined += key + L"=" + value + L";";
    }
    EXPECT_EQ(joined, L"a=1;c=3;");
  }
  // The borrowing lists are gone; the file's own items are intact.
  EXPECT_EQ(file.items.GetCount(), 7);
  EXPECT_EQ(Value(file, L"one", L"c"), L"3");
}

TEST(ScriptFile, MissingFileGivesAnEmptyFileThatTheFirstChangeCreates) {
  TempFolder dir;
  const std::wstring path = dir / L"new.dat";
  CDPXScriptFile file;
  // The stray item must be cleared when loading fails.
  file.items.AddNew(RUNTIME_CLASS(CDPXScriptItem));
  EXPECT_FALSE(file.LoadFile(path.c_str()));
  EXPECT_EQ(file.items.GetCount(), 0);
  // Loading a missing file fails but keeps the path, so the first change creates the file there;
  // SetBool writes 1 and 0.
  EXPECT_EQ(file.fileName, path);
  EXPECT_TRUE(file.SetInt(L"Count", -3, false, L"Buttons"));
  EXPECT_TRUE(file.SetBool(L"Shared", true, false, L"Buttons"));
  EXPECT_TRUE(file.SetBool(L"Locked", false, false, L"Buttons"));
  EXPECT_EQ(ReadBytes(path), Lines({"[Buttons]", "Count = -3", "Shared = 1", "Locked = 0"}));
}

TEST(ScriptFile, ReadsEveryEncodingAndSavesUtf8WithMark) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf-16le", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 20)},
      {"utf-16be", std::string("\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n", 20)},
      {"ansi-1252", "[S]\r\nk=\xE9\r\n"},
      {"utf-8", "\xEF\xBB\xBF[S]\nk=\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::wstring path = dir / L"enc.dat";
    WriteBytes(path, c.bytes);
    CDPXScriptFile file;
    ASSERT_TRUE(file.LoadFile(path.c_str()));
    EXPECT_EQ(Value(file, L"S", L"k"), L"\u00e9");
    EXPECT_TRUE(file.SetValue(L"n", L"\u20ac", false, L"S"));
    EXPECT_EQ(ReadBytes(path), Lines({"[S]", "k = \xC3\xA9", "n = \xE2\x82\xAC"}));
  }
}

TEST(ScriptFile, LargeFileLoadsAndSavesToTheSameBytes) {
  // A file already in its saved form: many sections of keys, notes, non-ASCII values, a
  // character whose bytes run across the end of the first read of the file, and a line
  // longer than any block the items' text is kept in.
  const size_t firstRead = 64 * 1024;
  std::string body = "[Edge]\r\nEdge = ";
  body += std::string(firstRead - 1 - body.size(), 'e') + "\xE2\x82\xAC" + "tail\r\n";
  for (int i = 0; i < 6000; ++i) {
    if (i % 100 == 0) body += "[Section " + std::to_string(i / 100) + "]\r\n";
    if (i % 250 == 0) body += "; note " + std::to_string(i) + "\r\n";
    body += "Key" + std::to_string(i % 100) + " = C:\\Scans\\" + std::to_string(i);
    body += i % 7 ? std::string(size_t(i % 40), 'x') : "\xC3\xA9t\xC3\xA9";
    body += "\r\n";
  }
  body += "[Long]\r\nLong = " + std::string(700 * 1000, 'L') + "\r\nAfter = 1\r\n";
  TempFolder dir;
  const std::wstring path = dir / L"large.dat";
  WriteBytes(path, kMark + body);

  CDPXScriptFile file;
  ASSERT_TRUE(file.LoadFile(path.c_str()));
  EXPECT_EQ(Value(file, L"Edge", L"Edge"), std::wstring(firstRead - 16, L'e') + L"\u20actail");
  EXPECT_EQ(Value(file, L"Section 0", L"Key0"), L"C:\\Scans\\0\u00e9t\u00e9");
  EXPECT_EQ(Value(file, L"section 59", L"key98"), L"C:\\Scans\\5998" + std::wstring(38, L'x'));
  EXPECT_EQ(Value(file, L"Long", L"Long"), std::wstring(700 * 1000, L'L'));
  EXPECT_EQ(Value(file, L"Long", L"After"), L"1");
  CDPXScriptItemList sections;
  ASSERT_TRUE(file.GetSections(sections));
  EXPECT_EQ(sections.GetCount(), 62);

  const std::wstring saved = dir / L"saved.dat";
  // Saving to another path writes bytes identical to the file that was loaded.
  ASSERT_TRUE(file.Save(saved.c_str()));
  EXPECT_TRUE(ReadBytes(saved) == kMark + body);
  // A key changed in the loaded file is written where it was, the rest as it was.
  ASSERT_TRUE(file.SetValue(L"Key5", L"changed", false, L"Section 3"));
  const std::string line = "Key5 = C:\\Scans\\305" + std::string(25, 'x') + "\r\n";
  std::string changed = body;
  ASSERT_NE(changed.find(line), std::string::npos);
  changed.replace(changed.find(line), line.size(), "Key5 = changed\r\n");
  EXPECT_TRUE(ReadBytes(path) == kMark + changed);
}

TEST(ScriptFile, SavedLinesAreTheirTextsConvertedOneByOne) {
  // Each line is written as the platform converts it on its own: up to a zero character,
  // lone surrogates included, whichever part of the line they are in.
  struct Change {
    std::wstring section, key, value;
  } changes[] = {
      {L"S", L"plain", L"value"},
      {L"S", L"accent", L"\u00e9t\u00e9"},
      {L"S", L"pair", L"\xD83D\xDE00 smile"},
      {L"S", L"high", L"ends \xD800"},
      {L"S", L"low", L"\xDC00 starts"},
      {L"S", L"key \xDBFF", L"\xDFFF"},
      {L"S", L"zero", std::wstring(L"before\0after", 12)},
      {L"S", std::wstring(L"cut\0key", 7), L"gone"},
      {L"\u00c9t\xD800", L"k", L"v"},
  };
  const std::wstring lines[] = {
      L"[S]",
      L"plain = value",
      L"accent = \u00e9t\u00e9",
      L"pair = \xD83D\xDE00 smile",
      L"high = ends \xD800",
      L"low = \xDC00 starts",
      L"key \xDBFF = \xDFFF",
      std::wstring(L"zero = before\0after", 19),
      std::wstring(L"cut\0key = gone", 14),
      L"[\u00c9t\xD800]",
      L"k = v",
  };
  TempFolder dir;
  CDPXScriptFile file;
  file.fileName = dir / L"c.dat";
  // Deferring the save writes all the changes in a single save.
  file.BeginDeferredSave();
  for (const Change& c : changes) file.SetValue(c.key, c.value, false, c.section);
  ASSERT_TRUE(file.EndDeferredSave());

  std::string expected = kMark;
  for (const std::wstring& line : lines) {
    std::string bytes;
    // The expected bytes come from converting each line's c_str(), so each line ends at its first
    // zero character: "zero = before\0after" is written as "zero = before", and "cut\0key = gone"
    // as "cut".
    ASSERT_TRUE(TextToMultiByte(line.c_str(), bytes, kCodePageUtf8));
    expected += bytes + "\r\n";
  }
  EXPECT_TRUE(ReadBytes(file.fileName) == expected);
}
