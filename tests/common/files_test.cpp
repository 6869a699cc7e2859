// Buffers, the library's file class, text files in four encodings, and what every writer
// of the library does when a write cannot be made.
#include "files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "handle.h"
#include "scriptfile.h"
#include "tempfolder.h"

namespace {

// A file that cannot be opened gives a single marker line, so the comparison fails visibly. The
// check after the loop shows that ReadString leaves its output empty when it returns false.
std::vector<std::wstring> ReadLines(const std::wstring& path, TextEncoding* encoding = nullptr) {
  std::vector<std::wstring> lines;
  CDPXStdioFile file;
  if (!file.OpenForRead(path.c_str(), CFile::modeRead)) return {L"<cannot open>"};
  if (encoding) *encoding = file.encoding;
  std::wstring line;
  while (file.ReadString(line)) lines.push_back(line);
  EXPECT_EQ(line, L"");
  return lines;
}

// A failed step must raise the library's own exception.
template <typename Step>
bool RaisesCDPXException(Step step) {
  // The library's exception derives from the framework's, so it has to be caught first. Any other
  // framework exception is freed and counts as false. Exceptions of other types pass through.
  try {
    step();
  } catch (CDPXException* e) {
    e->Delete();
    return true;
  } catch (CException* e) {
    e->Delete();
  }
  return false;
}

}  // namespace

TEST(MemBuffer, AllocatesResizesAndDetaches) {
  CDPXMemBuffer buffer;
  // A zero-size allocation is refused and leaves no data. GetPtr(0) of an empty buffer is null.
  EXPECT_FALSE(buffer.Allocate(0));
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetPtr(0), nullptr);

  // Here the new bytes are zeroed, as the next line checks.
  ASSERT_TRUE(buffer.Resize(4));  // an empty buffer allocates
  EXPECT_EQ(std::memcmp(buffer.GetData(), "\0\0\0\0", 4), 0);
  std::memcpy(buffer.GetData(), "abcd", 4);
  // Resizing to zero is refused, and the size and bytes stay as they were.
  EXPECT_FALSE(buffer.Resize(0));
  EXPECT_EQ(buffer.GetSize(), 4u);
  EXPECT_EQ(std::memcmp(buffer.GetData(), "abcd", 4), 0);

  // Grow(2) takes the size from 4 to 6 and keeps "abcd" with two zero bytes after it. GetPtr is
  // valid below the size (5) and null at it (6).
  unsigned char* grown = buffer.Grow(2);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "abcd\0\0", 6), 0);
  EXPECT_EQ(buffer.GetPtr(5), grown + 5);
  EXPECT_EQ(buffer.GetPtr(6), nullptr);
  // 6 + 0xFFFFFFFF would wrap past the 32-bit range, so the grow is refused and the size stays 6.
  EXPECT_EQ(buffer.Grow(0xFFFFFFFFu), nullptr);  // would wrap around
  EXPECT_EQ(buffer.GetSize(), 6u);

  // Shrinking keeps the leading bytes.
  ASSERT_TRUE(buffer.Resize(2));
  EXPECT_EQ(std::memcmp(buffer.GetData(), "ab", 2), 0);

  // The caller now owns the block and frees it with delete[]. The buffer is left empty.
  unsigned char* block = buffer.Detach();
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.GetData(), nullptr);
  delete[] block;

  unsigned char* fresh = buffer.AllocateData(3);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(buffer.GetSize(), 3u);
  // The old 3 bytes are freed before the zero-size request fails, so the size falls to 0.
  EXPECT_EQ(buffer.AllocateData(0), nullptr);  // Allocate frees first
  EXPECT_EQ(buffer.GetSize(), 0u);
}

// The bare exception has no text and code -1, and is caught through a framework exception pointer.
TEST(DPXException, IsBareAndCaughtAsFrameworkException) {
  try {
    ThrowCDPXException();
  } catch (CException* e) {
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CDPXException)));
    auto* dpx = static_cast<CDPXException*>(e);
    std::wstring text = L"x";
    EXPECT_TRUE(dpx->GetErrorText(0, text));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(dpx->code, -1);
    e->Delete();
  }
}

TEST(DPXFile, RemembersWhatItOpened) {
  TempFolder dir;
  const std::wstring path = dir / L"f.bin";
  CDPXFile file;
  // Opening for read fails for a missing file, and any open fails for a null path. Reading a byte
  // on a closed file returns false, but writing one throws.
  EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead));
  EXPECT_FALSE(file.Open(nullptr, CFile::modeCreate));
  EXPECT_FALSE(file.isOpen);
  unsigned char byte = 0;
  EXPECT_FALSE(file.ReadByte(byte));
  EXPECT_TRUE(RaisesCDPXException([&] { file.WriteByte('x'); }));

  ASSERT_TRUE(file.OpenCreate(path.c_str(), CFile::modeReadWrite));
  EXPECT_TRUE(file.isOpen);
  EXPECT_EQ(file.path, path);
  // OpenCreate adds modeCreate to the stored flags.
  EXPECT_EQ(file.openFlags, unsigned(CFile::modeReadWrite | CFile::modeCreate));
  // Both a null source and a zero length make Write throw.
  EXPECT_TRUE(RaisesCDPXException([&] { file.Write(nullptr, 3); }));
  EXPECT_TRUE(RaisesCDPXException([&] { file.Write("abc", 0); }));
  file.Write("ab", 2);
  file.WriteByte('c');
  file.Seek(0, CFile::begin);
  ASSERT_TRUE(file.ReadByte(byte));
  EXPECT_EQ(byte, 'a');
  file.Close();
  // A second Close does no harm. Closing also clears the path and the flags.
  file.Close();
  EXPECT_FALSE(file.isOpen);
  EXPECT_EQ(file.path, L"");
  EXPECT_EQ(file.openFlags, 0u);
  EXPECT_EQ(ReadBytes(path), "abc");
}

namespace {

// A writer readies itself on the file at a path (a settings file is loaded first) and
// gives the step that writes new contents over it: true when it says it wrote them.
using WriteStep = std::function<bool()>;
// `ready` runs before the obstacle is placed, and the step it returns runs after.
struct Writer {
  const char* name;
  std::function<WriteStep(const std::wstring& path)> ready;
};

// What stands in a writer's way; `place` puts it there and gives the handle that holds
// the file, if any.
struct Obstacle {
  const char* name;
  bool targetExists;
  std::function<HANDLE(const std::wstring& path)> place;
};

// The contents are a UTF-8 mark, a section [S] and the line "k = old", with CR LF line ends.
const char kOld[] = "\xEF\xBB\xBF[S]\r\nk = old\r\n";

}  // namespace

// Every writer of the library, against everything that can make a write fail: the write
// says it failed, the old file keeps its bytes and attributes, and no temporary file stays.
TEST(FileWriters, FailedWritesLoseNothingAndSayTheyFailed) {
  const Writer writers[] = {
      {"create-open",
       [](const std::wstring& path) -> WriteStep {
         return [path] {
           CDPXStdioFile file;
           return file.OpenCreate(path.c_str(), CFile::modeReadWrite);
         };
       }},
      {"text file open for writing",
       [](const std::wstring& path) -> WriteStep {
         return [path] {
           CDPXStdioFile file;
           return file.OpenForWrite(path.c_str(), EncodingUtf8, CFile::modeReadWrite);
         };
       }},
      {"whole text file",
       [](const std::wstring& path) -> WriteStep {
         return [path] { return WriteTextFile(L"new", path.c_str(), 0); };
       }},
      {"settings file save",
       [](const std::wstring& path) -> WriteStep {
         // The settings file is shared through a pointer because the returned step must be
         // copyable to be stored in std::function.
         auto file = std::make_shared<CDPXScriptFile>();
         file->LoadFile(path.c_str());  // where the folder is missing there is nothing to load
         return [file] {
           const bool set = file->SetValue(L"k", L"new", false, L"S");
           std::wstring value;
           EXPECT_TRUE(file->GetValue(L"k", value, false, L"S"));
           EXPECT_EQ(value, L"new") << "the change stays in memory";
           const bool saved = file->Save();
           // The step counts as a write if either call says it succeeded, so the test fails when
           // either one claims success.
           return set || saved;
         };
       }},
  };
  const Obstacle obstacles[] = {
      {"held open by another without sharing", true,
       [](const std::wstring& path) {
         // With share mode 0, no other open of the file can succeed while this handle is held.
         return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
       }},
      {"read-only", true,
       [](const std::wstring& path) {
         EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
         // The platform must really refuse the write, or the case would prove nothing.
         CScopedHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         EXPECT_FALSE(probe.IsValid());
         // Read-only needs no handle held, so nothing is returned for the test to close.
         return INVALID_HANDLE_VALUE;
       }},
      {"in a missing folder", false, [](const std::wstring&) { return INVALID_HANDLE_VALUE; }},
  };
  for (const Writer& writer : writers)
    for (const Obstacle& obstacle : obstacles) {
      SCOPED_TRACE(::testing::Message() << writer.name << ", " << obstacle.name);
      TempFolder dir;
      // With no target, the path sits in a subfolder that does not exist.
      const std::wstring path = obstacle.targetExists ? dir / L"Config.dat" : dir / L"missing\\Config.dat";
      if (obstacle.targetExists) WriteBytes(path, kOld);
      // The writer readies itself before the obstacle is placed, so loading the settings file sees
      // the old file unhindered.
      const WriteStep write = writer.ready(path);
      CScopedHandle held(obstacle.place(path));
      // The attributes are read after placing, read-only included, and compared after the write. A
      // writer that cleared read-only to get through would be caught.
      const DWORD placed = GetFileAttributesW(path.c_str());
      EXPECT_FALSE(write());
      // The handle is closed before the checks, so the file can be read back.
      held.Close();
      EXPECT_EQ(GetFileAttributesW(path.c_str()), placed);
      if (obstacle.targetExists) {
        EXPECT_EQ(ReadBytes(path), kOld);
        // A single file left in the folder means no temporary file stayed behind.
        EXPECT_EQ(dir.Files(), std::vector<std::wstring>{L"Config.dat"});
      } else {
        EXPECT_TRUE(dir.Files().empty());
        // The writer must not have made the missing folder.
        EXPECT_EQ(GetFileAttributesW((dir / L"missing").c_str()), INVALID_FILE_ATTRIBUTES);
      }
    }
}

// The mark decides the encoding. A file shorter than a mark is read as ANSI bytes. An odd last
// UTF-16 byte is dropped. A zero byte or unit ends that line's text up to its line end. CR is
// removed only before LF, so a final lone CR stays. A final LF adds no empty line.
TEST(StdioFile, ReadsLinesInEveryEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"empty", "", EncodingAnsi, {}},
      {"mark only", "\xEF\xBB\xBF", EncodingUtf8, {}},
      {"utf-8", "\xEF\xBB\xBF\xC3\xA9\r\n\xE2\x82\xAC", EncodingUtf8, {L"\u00e9", L"\u20ac"}},
      {"utf-16le",
       std::string("\xFF\xFE"
                   "A\0\r\0\n\0B\0",
                   10),
       EncodingUtf16LE,
       {L"A", L"B"}},
      {"utf-16be", std::string("\xFE\xFF\0A\0\r\0\n\0B", 10), EncodingUtf16BE, {L"A", L"B"}},
      {"utf-16le odd byte",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       EncodingUtf16LE,
       {L"A"}},
      {"utf-16le half unit",
       "\xFF\xFE"
       "A",
       EncodingUtf16LE,
       {}},
      {"utf-16le mark only", "\xFF\xFE", EncodingUtf16LE, {}},
      {"utf-16le zero unit",
       std::string("\xFF\xFE"
                   "A\0\0\0B\0\n\0C\0",
                   12),
       EncodingUtf16LE,
       {L"A", L"C"}},
      {"utf-16be final CR kept", std::string("\xFE\xFF\0x\0\r", 6), EncodingUtf16BE, {L"x\r"}},
      {"ansi 1252", "\xE9t\xE9\n\x80", EncodingAnsi, {L"\u00e9t\u00e9", L"\u20ac"}},
      {"two empty lines", "\r\n\r\n", EncodingAnsi, {L"", L""}},
      {"lone LF", "\n", EncodingAnsi, {L""}},
      {"no final LF", "a\nb", EncodingAnsi, {L"a", L"b"}},
      {"final LF adds nothing", "a\n", EncodingAnsi, {L"a"}},
      {"CR only before LF", "a\rb\r\r\nc\r", EncodingAnsi, {L"a\rb\r", L"c\r"}},
      {"zero byte ends the text", std::string("ab\0cd\nx", 7), EncodingAnsi, {L"ab", L"x"}},
      {"short: one byte", "A", EncodingAnsi, {L"A"}},
      {"short: half a mark", "\xEF\xBB", EncodingAnsi, {L"\u00ef\u00bb"}},
      {"short: FE", "\xFE", EncodingAnsi, {L"\u00fe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteBytes(dir / L"t.txt", c.bytes);
    // -1 is not an encoding, so a reader that never set it fails the check.
    TextEncoding encoding = TextEncoding(-1);
    EXPECT_EQ(ReadLines(dir / L"t.txt", &encoding), c.lines);
    EXPECT_EQ(encoding, c.encoding);
  }
}

TEST(StdioFile, LinesLongerThanAnyBufferArriveWhole) {
  // The line lengths sit around and far past the buffer sizes. 65535 'y' plus the CR fills 65536
  // bytes, one 64 KiB read.
  const std::string at255(255, 'x');
  // The CR is the last byte of one 64 KiB read and the LF the first of the next.
  const std::string acrossReads(65535, 'y');
  const std::string huge(200000, 'z');
  TempFolder dir;
  WriteBytes(dir / L"long.txt", acrossReads + "\r\n" + at255 + "\n" + huge + "\r\nend");
  std::vector<std::wstring> lines = ReadLines(dir / L"long.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::wstring(65535, L'y'));
  EXPECT_EQ(lines[1], std::wstring(255, L'x'));
  EXPECT_EQ(lines[2], std::wstring(200000, L'z'));
  EXPECT_EQ(lines[3], L"end");

  // 70000 units are 140000 bytes after the mark, more than two 64 KiB reads.
  std::string units("\xFF\xFE");
  for (int i = 0; i < 70000; ++i) units += std::string("q\0", 2);
  units += std::string("\r\0\n\0!\0", 6);
  WriteBytes(dir / L"long16.txt", units);
  EXPECT_EQ(ReadLines(dir / L"long16.txt"), (std::vector<std::wstring>{std::wstring(70000, L'q'), L"!"}));
}

// Requests 0 to 3 keep their encoding, and an unknown 7 falls back to ANSI. The ANSI case still
// writes UTF-8 bytes without a mark. Each file gets shorter contents than before, so the old tail
// must be cut.
TEST(StdioFile, WritesTheChosenMarkAndEncoding) {
  struct Case {
    int requested;
    TextEncoding encoding;
    std::string bytes;
  } cases[] = {
      {EncodingAnsi, EncodingAnsi, "A\xC3\xA9\r\n"},  // UTF-8 bytes, though read back as ANSI
      {EncodingUtf8, EncodingUtf8,
       "\xEF\xBB\xBF"
       "A\xC3\xA9\r\n"},
      {EncodingUtf16LE, EncodingUtf16LE,
       std::string("\xFF\xFE"
                   "A\0\xE9\0\r\0\n\0",
                   10)},
      {EncodingUtf16BE, EncodingUtf16BE, std::string("\xFE\xFF\0A\0\xE9\0\r\0\n", 10)},
      {7, EncodingAnsi, "A\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    TempFolder dir;
    const std::wstring path = dir / L"w.txt";
    WriteBytes(path, "previous contents, longer than the new ones");
    {
      CDPXStdioFile file;
      ASSERT_TRUE(file.OpenForWrite(path.c_str(), c.requested, CFile::modeReadWrite));
      EXPECT_EQ(file.encoding, c.encoding);
      // An empty string writes nothing, and a null string writes the line end "\r\n".
      EXPECT_TRUE(file.WriteString(L""));
      EXPECT_TRUE(file.WriteString(L"A\u00e9"));
      EXPECT_TRUE(file.WriteString(nullptr));
    }  // closing on destruction writes what is buffered
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
  CDPXStdioFile closed;
  // On a closed file both calls return false, and the read also empties `line`.
  EXPECT_FALSE(closed.WriteString(L"x"));
  std::wstring line = L"x";
  EXPECT_FALSE(closed.ReadString(line));
  EXPECT_EQ(line, L"");
}

TEST(StdioFile, ManyLinesRoundTripThroughTheBuffers) {
  std::vector<std::wstring> lines;
  // Line lengths run from 0 to 96, and each line holds a character outside the 16-bit range.
  // Surrogate pairs and 4-byte UTF-8 sequences therefore fall at many buffer boundaries. A last
  // line of 100000 characters follows.
  for (int i = 0; i < 20000; ++i)
    lines.push_back(std::wstring(size_t(i % 97), L'a' + wchar_t(i % 26)) + L"\u00e9\u20ac\U0001F600" +
                    std::to_wstring(i));
  lines.push_back(std::wstring(100000, L'\u00fc'));
  // ANSI is left out: it writes UTF-8 bytes but reads them back as ANSI, as the case above shows.
  for (int encoding : {EncodingUtf8, EncodingUtf16LE, EncodingUtf16BE}) {
    SCOPED_TRACE(encoding);
    TempFolder dir;
    const std::wstring path = dir / L"many.txt";
    {
      CDPXStdioFile file;
      ASSERT_TRUE(file.OpenForWrite(path.c_str(), encoding, CFile::modeReadWrite));
      for (const std::wstring& line : lines) {
        ASSERT_TRUE(file.WriteString(line.c_str()));
        ASSERT_TRUE(file.WriteString(nullptr));
      }
      EXPECT_TRUE(file.Flush());
    }
    EXPECT_EQ(ReadLines(path), lines);
  }
}

TEST(StdioFile, ByteOperationsSeeTheBufferedPosition) {
  TempFolder dir;
  const std::wstring path = dir / L"mixed.txt";
  WriteBytes(path, "ab\ncd\n");
  {
    CDPXStdioFile file;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), CFile::modeRead));
    std::wstring line;
    ASSERT_TRUE(file.ReadString(line));
    // The reader may have read ahead, but the position is the one after the line "ab\n", so the
    // byte read next is 'c'.
    EXPECT_EQ(file.GetPosition(), 3u);
    unsigned char byte = 0;
    ASSERT_TRUE(file.ReadByte(byte));
    EXPECT_EQ(byte, 'c');
    char rest[8] = {};
    // Only "d\n" remains, so 2 of the 8 bytes asked for arrive.
    EXPECT_EQ(file.Read(rest, sizeof rest), 2u);
    EXPECT_STREQ(rest, "d\n");
  }
  {
    CDPXStdioFile file;
    ASSERT_TRUE(file.OpenForWrite(path.c_str(), EncodingAnsi, CFile::modeReadWrite));
    ASSERT_TRUE(file.WriteString(L"abc"));
    // The written text may still be in the buffer, but position and length already count it.
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_EQ(file.GetLength(), 3u);
    // After seeking to 1, 'X' goes over 'b' and "YZ" goes over 'c' and one byte past it, so the
    // length grows from 3 to 4 and the file reads "aXYZ".
    file.Seek(1, CFile::begin);
    file.WriteByte('X');
    file.Write("YZ", 2);
    EXPECT_EQ(file.GetLength(), 4u);
  }
  EXPECT_EQ(ReadBytes(path), "aXYZ");
}
