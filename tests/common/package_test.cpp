// Writing settings packages and reading them back: round trips, exact bytes, writer refusals.
#include "package.h"

#include <psapi.h>

#include <vector>

#include "filesystem.h"
#include "handle.h"
#include "package_fixture.h"
#include "foldertree.h"
#include "modulefolders.h"

using namespace packagetest;

namespace {

// A little settings tree: configuration first, settings files, profiles, an empty
// file and one larger than a copy chunk whose bytes are not all alike.
std::vector<PackageEntry> SampleTree() {
  std::string large(200 * 1024 + 17, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = char((i * 131 + i / 977) & 0xff);
  return {
      {L"", L"config.dat", "\xef\xbb\xbf[Button Settings]\r\nShared=1\r\n"},
      {L"", L"commands.info", "[Commands]\r\n1=B1\r\n"},
      {L"B1\\", L"command.info", "[Destination]\r\nLocation=C:\\Scans\r\n"},
      {L"B1\\", L"empty.txt", ""},
      {L"Vendor\\Driver\\profiles\\", L"Scan \u00e9.xml", "<profile/>"},
      {L"Vendor\\Driver\\profiles\\sub\\", L"large.bin", large},
  };
}

class PackageRoundTrip : public PackageTest {
 protected:
  // Writes the sample files below `source` and packs them into `output`.
  void WritePackage(const std::wstring& output, const std::wstring& prefix) {
    std::wstring source = root + L"source\\";
    CPackageWriter writer;
    writer.Reset();
    ASSERT_TRUE(writer.CreateWithPrefix(output, prefix));
    for (const auto& file : SampleTree()) {
      ASSERT_TRUE(CreateDirectoryTree(source + file.folder, true));
      WriteBytes(source + file.folder + file.name, file.data);
      ASSERT_TRUE(writer.AddFile(source + file.folder + file.name, file.name, file.folder));
    }
    ASSERT_TRUE(writer.WriteTrailer(L"ABCDEFG", 42));
    writer.Reset();
  }

  // Reads every entry back into `destination` and compares it with the sample.
  void ExtractAndCompare(const std::wstring& package, const std::wstring& destination) {
    CPackageReader reader;
    ASSERT_TRUE(reader.Open(package));
    std::wstring reason;
    ASSERT_EQ(reader.Validate(&reason), PackageStatus::Sound) << std::string(reason.begin(), reason.end());
    PackageTrailer trailer{};
    ASSERT_TRUE(reader.ReadTrailer(trailer));
    auto sample = SampleTree();
    ASSERT_EQ(trailer.entryCount, sample.size());
    EXPECT_EQ(trailer.version, 42);
    EXPECT_EQ(std::wstring(trailer.modelKey, 7), L"ABCDEFG");
    for (const auto& file : sample) {
      std::wstring folder, name;
      ASSERT_TRUE(reader.PeekEntryNames(folder, name));
      EXPECT_EQ(folder, file.folder);
      EXPECT_EQ(name, file.name);
      ASSERT_TRUE(reader.PeekEntryNames(folder, name));  // peeking does not move on
      EXPECT_EQ(name, file.name);
      ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination));
    }
    const std::map<std::wstring, std::string> files = FilesBelow(destination);
    std::map<std::wstring, std::string> expected;
    for (const auto& file : sample) {
      expected[file.folder + file.name] = file.data;
      for (size_t cut = file.folder.find(L'\\'); cut != std::wstring::npos;
           cut = file.folder.find(L'\\', cut + 1))
        expected[file.folder.substr(0, cut + 1)] = "<folder>";
    }
    EXPECT_EQ(files, expected);
  }
};

}  // namespace

TEST_F(PackageRoundTrip, PlainAndBehindAnExecutablePrefix) {
  std::string prefixBytes = "MZ" + std::string(12345, '\x90') + "stand-in for the import tool";
  WriteBytes(root + L"tool.exe", prefixBytes);
  WritePackage(root + L"plain.dat", L"");
  WritePackage(root + L"self.exe", root + L"tool.exe");
  ExtractAndCompare(root + L"plain.dat", root + L"out plain\\");
  ExtractAndCompare(root + L"self.exe", root + L"out self\\");
  // The same entries, however long the prefix: the two files differ only by it.
  EXPECT_EQ(ReadBytes(root + L"self.exe"), prefixBytes + ReadBytes(root + L"plain.dat"));
}

TEST_F(PackageRoundTrip, SkipEntryMovesToTheNextEntry) {
  WritePackage(root + L"plain.dat", L"");
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"plain.dat"));
  PackageTrailer trailer{};
  ASSERT_TRUE(reader.ReadTrailer(trailer));
  auto sample = SampleTree();
  for (size_t i = 0; i + 1 < sample.size(); ++i) ASSERT_TRUE(reader.SkipEntry()) << i;
  std::wstring destination = root + L"out\\";
  ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  EXPECT_FALSE(reader.SkipEntry());               // nothing past the last entry
  EXPECT_EQ(FilesBelow(destination).size(), 5u);  // four folders holding only the last file
  EXPECT_EQ(ReadBytes(destination + sample.back().folder + sample.back().name), sample.back().data);
}

// Entry bytes read ahead are the ones extracting or comparing that entry uses, and only that
// entry: a skipped entry's bytes never reach the next one, and what follows reads from its place.
TEST_F(PackageRoundTrip, BytesReadAheadServeTheirOwnEntryOnly) {
  WritePackage(root + L"plain.dat", L"");
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"plain.dat"));
  ASSERT_EQ(reader.Validate(), PackageStatus::Sound);
  const auto sample = SampleTree();
  const std::wstring same = root + L"same.bin", other = root + L"other.bin";
  std::wstring destination = root + L"out\\";
  for (size_t i = 0; i < sample.size(); ++i) {
    const std::string& data = sample[i].data;
    const std::string* held = reader.NextEntryBytes(64 * 1024);
    if (data.size() > 64 * 1024) {
      EXPECT_EQ(nullptr, held) << i;  // too large: read as it is copied
    } else {
      ASSERT_NE(nullptr, held) << i;
      EXPECT_EQ(data, *held) << i;
      EXPECT_EQ(held, reader.NextEntryBytes(64 * 1024)) << i;  // read once
    }
    WriteBytes(same, data);
    WriteBytes(other, data + "x");
    for (const auto& [path, equal] : {std::pair{same, true}, std::pair{other, false}}) {
      fs::InFile existing;
      ASSERT_TRUE(existing.Open(path));
      EXPECT_EQ(equal, reader.NextEntryEquals(existing)) << i;
    }
    if (i == 1) {
      ASSERT_TRUE(reader.SkipEntry());
      continue;
    }
    ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination)) << i;
    EXPECT_EQ(data, ReadBytes(destination + sample[i].folder + sample[i].name)) << i;
  }
  EXPECT_EQ(nullptr, reader.NextEntryBytes(64 * 1024));  // none left
}

TEST_F(PackageTest, BytesFollowTheFormatExactly) {
  WriteBytes(root + L"a.txt", "data");
  CPackageWriter writer;
  ASSERT_TRUE(writer.Create(root + L"p.dat", false));
  ASSERT_TRUE(writer.AddFile(root + L"a.txt", L"a.txt", L"B1\\"));
  ASSERT_TRUE(writer.AddFile(root + L"a.txt", L"b", L""));
  ASSERT_TRUE(writer.WriteTrailer(L"ABCDEFG", -1));
  writer.Reset();
  std::string entries = EntryBytes(L"B1\\", L"a.txt", "data") + EntryBytes(L"", L"b", "data");
  std::string expected = entries + TrailerBytes(L"ABCDEFG", 2, uint32_t(entries.size() + 108), -1);
  std::string bytes = ReadBytes(root + L"p.dat");
  EXPECT_EQ(bytes, expected);
  // Spot checks against the table, independent of the encoder above.
  ASSERT_EQ(bytes.size(), entries.size() + 108);
  std::string trailer = bytes.substr(entries.size());
  EXPECT_EQ(trailer.substr(0, 4), std::string("e\0"
                                              "1\0",
                                              4));
  EXPECT_EQ(trailer.substr(72, 8), std::string(8, '\0'));                           // marker zero, reserved
  EXPECT_EQ(trailer.substr(80, 16), std::string("A\0B\0C\0D\0E\0F\0G\0\0\0", 16));  // key fills the field
  EXPECT_EQ(trailer.substr(96, 4), std::string("\2\0\0\0", 4));
  EXPECT_EQ(trailer.substr(100, 4), U32(uint32_t(bytes.size())));
  EXPECT_EQ(trailer.substr(104, 4), std::string(4, '\xff'));
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x08\0\0\0\x0c\0\0\0\x04\0\0\0", 12));
  EXPECT_EQ(writer.Trailer().packageSize, 108u);  // Reset starts over
}

TEST_F(PackageTest, EmptyPackageIsTheTrailerAlone) {
  CPackageWriter writer;
  ASSERT_TRUE(writer.Create(root + L"empty.dat", false));
  ASSERT_TRUE(writer.WriteTrailer(L"", 3));
  writer.Reset();
  EXPECT_EQ(ReadBytes(root + L"empty.dat"), TrailerBytes(L"", 0, 108, 3));
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"empty.dat"));
  EXPECT_EQ(reader.Validate(), PackageStatus::Sound);
}

// A package written into a pending file the caller holds: prefix and entries go through the
// writer's own handle, and the file is the caller's to commit, or to let go.
TEST_F(PackageTest, APackageIsWrittenIntoAPendingFile) {
  WriteBytes(root + L"tool.exe", "MZ prefix");
  const std::wstring output = root + L"pending.dat";
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "let go");
    fs::PendingFile pending;
    ASSERT_TRUE(pending.Begin(output, std::wstring(), true));
    CPackageWriter writer;
    ASSERT_TRUE(writer.CreateIn(pending.Handle(), pending.TemporaryPath(), false));
    ASSERT_TRUE(writer.WriteTrailer(L"K", 1));
    writer.Reset();
    EXPECT_EQ(fs::Kind::Missing, fs::KindOf(output));  // not before the commit
    if (commit) {
      ASSERT_TRUE(pending.Commit());
      EXPECT_EQ(ReadBytes(output), TrailerBytes(L"K", 0, 108, 1));
    } else {
      const std::wstring temporary = pending.TemporaryPath();
      pending.RollBack();
      EXPECT_EQ(fs::Kind::Missing, fs::KindOf(temporary));
      EXPECT_EQ(fs::Kind::Missing, fs::KindOf(output));
    }
  }
}

TEST_F(PackageTest, ModelKeyLongerThanSevenIsRefused) {
  CPackageWriter writer;
  ASSERT_TRUE(writer.Create(root + L"p.dat", false));
  EXPECT_FALSE(writer.WriteTrailer(L"ABCDEFGH", 1));
  writer.Reset();
  EXPECT_EQ(ReadBytes(root + L"p.dat"), "");
  EXPECT_FALSE(writer.WriteTrailer(L"A", 1));  // no output open
}

TEST_F(PackageTest, AddFileRefusesWhatCannotBeStoredAndLeavesThePackageAsItWas) {
  WriteBytes(root + L"good.txt", "good");
  WriteBytes(root + L"readonly.txt", "ro");
  ASSERT_TRUE(SetFileAttributesW((root + L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  WriteBytes(root + L"busy.txt", "busy");
  HANDLE busy = CreateFileW((root + L"busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);

  CPackageWriter writer;
  ASSERT_TRUE(writer.Create(root + L"p.dat", false));
  ASSERT_TRUE(writer.AddFile(root + L"good.txt", L"good.txt", L""));
  struct {
    std::wstring source, name, folder;
  } refused[] = {
      {root + L"readonly.txt", L"readonly.txt", L""},  // read-only: not opened for writing
      {root + L"busy.txt", L"busy.txt", L""},          // held open by another program
      {root + L"missing.txt", L"missing.txt", L""},
      {root + L"good.txt", L"good.txt", L"..\\"},  // a reader would refuse the package
      {root + L"good.txt", L"CON", L""},
      {root + L"good.txt", L"", L""},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(writer.AddFile(c.source, c.name, c.folder)) << c.name << L" in " << c.folder;
    EXPECT_EQ(writer.Trailer().entryCount, 1u);
    EXPECT_EQ(writer.Trailer().packageSize, 108u + 12 + 2 + 18 + 4);
  }
  CloseHandle(busy);
  ASSERT_TRUE(writer.WriteTrailer(L"K", 1));
  writer.Reset();
  EXPECT_EQ(ReadBytes(root + L"p.dat"), PackageBytes(EntryBytes(L"", L"good.txt", "good"), 1, L"K", 1));
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"p.dat"));
  EXPECT_EQ(reader.Validate(), PackageStatus::Sound);
}

TEST_F(PackageTest, AnOutputThatCannotBeWrittenIsAFailureNotAnException) {
  // A pipe whose reading end is gone takes no bytes: every write to it fails.
  const std::wstring pipe = L"\\\\.\\pipe\\cfgtest_package_" + std::to_wstring(GetCurrentProcessId());
  CScopedHandle reading(
      CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 65536, 0, nullptr));
  ASSERT_TRUE(reading.IsValid());
  WriteBytes(root + L"a.txt", "data");
  CPackageWriter writer;
  ASSERT_TRUE(writer.CreateWithPrefix(pipe, L""));
  reading.Close();
  EXPECT_FALSE(writer.AddFile(root + L"a.txt", L"a.txt", L""));
  EXPECT_EQ(writer.Trailer().entryCount, 0u);
  EXPECT_FALSE(writer.WriteTrailer(L"K", 1));
}

TEST_F(PackageTest, FailedCreateKeepsAnExistingFile) {
  WriteBytes(root + L"readonly.dat", "keep me");
  ASSERT_TRUE(SetFileAttributesW((root + L"readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  WriteBytes(root + L"busy.dat", "keep me too");
  HANDLE busy =
      CreateFileW((root + L"busy.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  WriteBytes(root + L"tool.exe", "MZ tool");
  CPackageWriter writer;
  for (bool selfRunning : {false, true}) {
    EXPECT_FALSE(writer.Create(root + L"readonly.dat", selfRunning));
    EXPECT_FALSE(writer.Create(root + L"busy.dat", selfRunning));
  }
  EXPECT_FALSE(writer.CreateWithPrefix(root + L"readonly.dat", root + L"tool.exe"));
  // The output may not be the prefix itself: creating it would empty the import tool.
  EXPECT_FALSE(writer.CreateWithPrefix(root + L"TOOL.exe", root + L"tool.exe"));
  CloseHandle(busy);
  EXPECT_EQ(ReadBytes(root + L"readonly.dat"), "keep me");
  EXPECT_EQ(ReadBytes(root + L"busy.dat"), "keep me too");
  EXPECT_EQ(ReadBytes(root + L"tool.exe"), "MZ tool");
}

TEST_F(PackageTest, SelfRunningCreateWithoutTheImportToolLeavesNoOutput) {
  std::wstring folder;
  GetModuleFolder(nullptr, folder);
  ASSERT_FALSE(FileExists(folder + L"cfgunpack.dll")) << "the test expects no import tool beside it";
  CPackageWriter writer;
  EXPECT_FALSE(writer.Create(root + L"self.exe", true));
  EXPECT_FALSE(FileExists(root + L"self.exe"));
  // A missing prefix of any name behaves alike, and the writer is idle again.
  EXPECT_FALSE(writer.CreateWithPrefix(root + L"self2.exe", root + L"missing.exe"));
  EXPECT_FALSE(FileExists(root + L"self2.exe"));
  EXPECT_EQ(writer.Trailer().packageSize, 108u);
  EXPECT_FALSE(writer.WriteTrailer(L"K", 1));
  // The tool is looked for before the output is made: an earlier package there stays.
  WriteBytes(root + L"earlier.exe", "an earlier package");
  EXPECT_FALSE(writer.Create(root + L"earlier.exe", true));
  EXPECT_EQ(ReadBytes(root + L"earlier.exe"), "an earlier package");
}

TEST_F(PackageTest, ReaderSharesReadingButNotWriting) {
  WriteBytes(root + L"p.dat", TrailerBytes(L"K", 0, 108, 1));
  HANDLE otherReader = CreateFileW((root + L"p.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(otherReader, INVALID_HANDLE_VALUE);
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"p.dat"));  // a program already reading it is fine
  HANDLE secondReader = CreateFileW((root + L"p.dat").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(secondReader, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileW((root + L"p.dat").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  for (HANDLE h : {otherReader, secondReader, writer})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

  CPackageReader own;
  ASSERT_TRUE(own.Open(fs::ModulePath()));
  EXPECT_EQ(own.Validate(), PackageStatus::NoPackage);  // this test program carries none
}

TEST_F(PackageTest, ExtractOverwritesButNotAReadOnlyFile) {
  WriteBytes(root + L"p.dat",
             PackageBytes(EntryBytes(L"", L"a.txt", "new") + EntryBytes(L"", L"b.txt", "new"), 2));
  std::wstring destination = root + L"out\\";
  ASSERT_TRUE(CreateDirectoryTree(destination, true));
  WriteBytes(destination + L"a.txt", "old and longer");
  WriteBytes(destination + L"b.txt", "kept");
  ASSERT_TRUE(SetFileAttributesW((destination + L"b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"p.dat"));
  PackageTrailer trailer{};
  ASSERT_TRUE(reader.ReadTrailer(trailer));
  EXPECT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  EXPECT_FALSE(testsupport::ExtractNextEntry(reader, destination));
  EXPECT_EQ(ReadBytes(destination + L"a.txt"), "new");
  EXPECT_EQ(ReadBytes(destination + L"b.txt"), "kept");
}

namespace {

// Highest resident memory of this process so far (Wine keeps no true peak of private bytes).
SIZE_T PeakMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

}  // namespace

TEST_F(PackageTest, LargeFilesTravelInPiecesNotInOneBuffer) {
  const LONGLONG size = 96LL * 1024 * 1024;
  {
    HANDLE h = CreateFileW((root + L"big.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = size - 4;
    SetFilePointerEx(h, end, nullptr, FILE_BEGIN);
    DWORD put = 0;
    ::WriteFile(h, "tail", 4, &put, nullptr);
    CloseHandle(h);
  }
  SIZE_T before = PeakMemory();
  CPackageWriter writer;
  ASSERT_TRUE(writer.Create(root + L"big.dat", false));
  ASSERT_TRUE(writer.AddFile(root + L"big.bin", L"big.bin", L"x\\"));
  ASSERT_TRUE(writer.WriteTrailer(L"K", 1));
  writer.Reset();
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"big.dat"));
  ASSERT_EQ(reader.Validate(), PackageStatus::Sound);
  std::wstring destination = root + L"out\\";
  ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  SIZE_T after = PeakMemory();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW((destination + L"x\\big.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ((LONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow, size);
  HANDLE h =
      CreateFileW((destination + L"x\\big.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char tail[4] = {};
  DWORD got = 0;
  SetFilePointer(h, -4, nullptr, FILE_END);
  ::ReadFile(h, tail, 4, &got, nullptr);
  CloseHandle(h);
  EXPECT_EQ(std::string(tail, got), "tail");
  EXPECT_LT(after - before, SIZE_T(16 * 1024 * 1024));

  // The counter does see a buffer of the file's size, so the check above can fail
  // (twice the size: the peak may already hold one such buffer when the copy had one).
  std::vector<char> whole(size_t(2 * size), '\1');
  EXPECT_GE(PeakMemory() - after, SIZE_T(size / 2)) << int(whole.back());
}
