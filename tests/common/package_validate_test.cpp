// Checking a package before it is trusted: files without a package, damaged packages,
// entries that would leave the destination, and packages inside signed executables, whose
// payload's digest signing leaves as it was.
#include <cstring>
#include <functional>
#include <vector>

#include "filesystem.h"
#include "foldertree.h"
#include "modulefolders.h"
#include "package.h"
#include "package_fixture.h"
#include "packagedigest.h"

using namespace packagetest;

namespace {

// Two entries reused by the tests: config.dat at the destination's top and command.info in the B1
// subfolder, holding "cfg" and "cmd", which the extraction checks read back.
const std::string kConfig = EntryBytes(L"", L"config.dat", "cfg");
const std::string kCommand = EntryBytes(L"B1\\", L"command.info", "cmd");

// Each wide character is converted to char on its own, so only plain ASCII comes out as written;
// the result only decorates failure messages with the reader's reason.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

class PackageValidate : public PackageTest {
 protected:
  // Everything in the sandbox that is not below the destination folder "out\".
  std::map<std::wstring, std::string> OutsideDestination() {
    // Collects the sandbox files whose relative path does not start with "out\", so a snapshot
    // taken before extraction and one taken after show whether anything outside the destination
    // was written, changed or removed.
    std::map<std::wstring, std::string> outside;
    for (const auto& file : FilesBelow(root))
      if (file.first.compare(0, 4, L"out\\") != 0) outside.insert(file);
    return outside;
  }
  std::string WriteBehind(const std::string& program);
};

}  // namespace

TEST_F(PackageValidate, SoundPackageLeavesThePositionAtTheFirstEntry) {
  WriteBytes(root + L"p.dat", PackageBytes(kConfig + kCommand, 2));
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"p.dat"));
  // The reason starts non-empty so the check below proves that Validate clears it on success
  // rather than leaving it untouched.
  std::wstring reason = L"stale";
  ASSERT_EQ(reader.Validate(&reason), PackageStatus::Sound);
  EXPECT_EQ(reason, L"");
  std::wstring destination = root + L"out\\";
  // No Rewind comes between Validate and these extractions: both entries come out in order only if
  // validation leaves the read position at the first entry.
  EXPECT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  EXPECT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  EXPECT_EQ(ReadBytes(destination + L"config.dat"), "cfg");
  EXPECT_EQ(ReadBytes(destination + L"B1\\command.info"), "cmd");
}

// A package checked whole is read again from its first entry without a second check, but only
// the package that was checked, and only one found sound.
TEST_F(PackageValidate, RewindGoesBackOnlyToTheSoundPackageItChecked) {
  WriteBytes(root + L"p.dat", PackageBytes(kConfig + kCommand, 2));
  // The trailer of bad.dat counts two entries but only one is written, giving a file that opens
  // but fails validation.
  WriteBytes(root + L"bad.dat", PackageBytes(kConfig, 2));  // says two entries, holds one
  CPackageReader reader;
  ASSERT_TRUE(reader.Open(root + L"p.dat"));
  // Rewind refuses a path until Validate has found that same package sound.
  EXPECT_FALSE(reader.Rewind(root + L"p.dat"));  // not checked yet
  ASSERT_EQ(reader.Validate(), PackageStatus::Sound);
  EXPECT_FALSE(reader.Rewind(root + L"other.dat"));
  std::wstring destination = root + L"out\\";
  ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination));
  // After both entries were consumed, Rewind to the checked path succeeds, and the next peek and
  // extraction see the first entry again, written into a second folder.
  ASSERT_TRUE(reader.Rewind(root + L"p.dat"));
  std::wstring folder, fileName;
  ASSERT_TRUE(reader.PeekEntryNames(folder, fileName));
  EXPECT_EQ(fileName, L"config.dat");
  EXPECT_TRUE(testsupport::ExtractNextEntry(reader, root + L"again\\"));
  EXPECT_EQ(ReadBytes(root + L"again\\config.dat"), "cfg");

  // Opening another file on the same reader drops the earlier sound result: bad.dat fails
  // validation, and Rewind to it is refused.
  ASSERT_TRUE(reader.Open(root + L"bad.dat"));
  EXPECT_NE(reader.Validate(), PackageStatus::Sound);
  EXPECT_FALSE(reader.Rewind(root + L"bad.dat"));
}

TEST_F(PackageValidate, FilesWithoutAPackage) {
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than a trailer", std::string(50, 'x')},
      {"text", std::string(4000, 'a')},
      {"marker one character off",
       [] {
         // Starts from a sound one-entry package and writes '7' over the byte at offset 70 of its
         // last 108 bytes; the case name calls this one character of the marker, and changing it
         // alone must make the reader see no package.
         std::string b = PackageBytes(kConfig, 1);
         b[b.size() - 108 + 70] = '7';
         return b;
       }()},
  };
  // The same p.dat is overwritten for each case; every case must give NoPackage rather than
  // Damaged, and still a non-empty reason.
  for (const auto& c : cases) {
    WriteBytes(root + L"p.dat", c.bytes);
    CPackageReader reader;
    ASSERT_TRUE(reader.Open(root + L"p.dat"));
    std::wstring reason;
    EXPECT_EQ(reader.Validate(&reason), PackageStatus::NoPackage) << c.what;
    EXPECT_NE(reason, L"") << c.what;
  }
}

TEST_F(PackageValidate, ReadTrailerWithoutATrailerZeroFillsTheCopy) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than a trailer", std::string(107, '\x11')},
      {"no marker at the end", std::string(300, '\x11')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(root + L"p.dat", c.bytes);
    CPackageReader reader;
    ASSERT_TRUE(reader.Open(root + L"p.dat"));
    PackageTrailer copy;
    // Filling the copy with 0xab first means any byte that ReadTrailer left untouched shows up as
    // non-zero in the byte-by-byte check.
    std::memset(&copy, 0xab, sizeof(copy));
    EXPECT_FALSE(reader.ReadTrailer(copy));
    for (size_t i = 0; i < sizeof(copy); ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(&copy)[i], 0) << i;
    std::wstring destination = root + L"out\\";
    // After a failed ReadTrailer the reader offers no entries: extraction, skipping and validation
    // all fail on the same file.
    EXPECT_FALSE(testsupport::ExtractNextEntry(reader, destination));
    EXPECT_FALSE(reader.SkipEntry());
    EXPECT_EQ(reader.Validate(), PackageStatus::NoPackage);
  }
}

TEST_F(PackageValidate, DamagedPackagesAreRefusedAndNothingLeavesTheDestination) {
  // Builds entries followed by a trailer whose declared package size is given explicitly, with
  // model key "K", version 1 and the stated entry count.
  auto withSize = [](const std::string& entries, uint32_t count, uint32_t size) {
    return entries + TrailerBytes(L"K", count, size, 1);
  };
  // Overwrites the bytes of a copy from the given offset with the given bytes, keeping its length.
  auto patched = [](std::string bytes, size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
  };
  std::string good = PackageBytes(kConfig + kCommand, 2);
  std::string unendedKey = good;
  // Writes 'K' into the even bytes at offsets 80 to 94 of the last 108 bytes; by the case name
  // this fills the model key so no terminating zero is left in it.
  for (int i = 0; i < 16; i += 2) unendedKey[good.size() - 108 + 80 + i] = 'K';
  // Validate must answer Damaged in every case; refusedEntry names the index the unchecked
  // extraction loop must refuse without writing, so in "a step out" entry 0 (config.dat) may still
  // extract and entry 1 must be refused.
  struct {
    const char* what;
    std::string bytes;
    int refusedEntry;  // the entry ExtractEntry must refuse after ReadTrailer, or -1
  } cases[] = {
      {"truncated at the front", good.substr(7), -1},
      {"an entry cut short", PackageBytes(kConfig + kCommand.substr(0, 20), 2), 1},
      {"package size beyond the file", withSize(kConfig + kCommand, 2, uint32_t(good.size() + 1)), -1},
      {"package size below the trailer", withSize(kConfig + kCommand, 2, 100), -1},
      {"more entries counted", PackageBytes(kConfig + kCommand, 3), -1},
      {"fewer entries counted", PackageBytes(kConfig + kCommand, 1), -1},
      {"bytes between the entries and the trailer", PackageBytes(kConfig + kCommand + "xx", 2), -1},
      {"data running past the trailer", PackageBytes(kConfig + patched(kCommand, 8, U32(1000)), 2), 1},
      {"data size near 4 GiB", PackageBytes(kConfig + patched(kCommand, 8, U32(0xFFFFFFF0u)), 2), 1},
      {"odd folder size", PackageBytes(patched(kConfig, 0, U32(3)), 1), -1},
      {"folder without its zero",
       PackageBytes(U32(2) + U32(4) + U32(0) + std::string("a\0", 2) + Utf16z(L"n"), 1), -1},
      {"zero inside a name", PackageBytes(EntryBytes(L"", std::wstring(L"a\0b", 3), "x"), 1), -1},
      {"model key without its zero", unendedKey, -1},
      {"a step out", PackageBytes(kConfig + EntryBytes(L"..\\", L"evil.txt", "x"), 2), 1},
      {"a deeper step out", PackageBytes(EntryBytes(L"B1\\..\\..\\", L"evil.txt", "x"), 1), 0},
      {"a rooted folder", PackageBytes(EntryBytes(L"\\evil\\", L"evil.txt", "x"), 1), 0},
      {"a drive", PackageBytes(EntryBytes(L"C:\\evil\\", L"evil.txt", "x"), 1), 0},
      {"a UNC path", PackageBytes(EntryBytes(L"\\\\server\\share\\", L"evil.txt", "x"), 1), 0},
      {"a name that climbs", PackageBytes(EntryBytes(L"", L"..", "x"), 1), 0},
      {"a separator in the name", PackageBytes(EntryBytes(L"", L"..\\evil.txt", "x"), 1), 0},
      {"a device name", PackageBytes(EntryBytes(L"", L"CON.txt", "x"), 1), 0},
      {"a stream", PackageBytes(EntryBytes(L"", L"x:evil", "x"), 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(root + L"p.dat", c.bytes);
    // The snapshot is taken after p.dat is written, so the final comparison sees only what
    // extraction did.
    auto before = OutsideDestination();
    CPackageReader reader;
    ASSERT_TRUE(reader.Open(root + L"p.dat"));
    std::wstring reason;
    EXPECT_EQ(reader.Validate(&reason), PackageStatus::Damaged) << Narrow(reason);
    EXPECT_NE(reason, L"");

    // A caller that skips the check still cannot be led outside the destination.
    PackageTrailer trailer{};
    // The result is not checked: extraction below proceeds as a caller that skipped validation
    // would, whatever the trailer read found.
    reader.ReadTrailer(trailer);
    std::wstring destination = root + L"out\\";
    // Three attempts exceed every entry count in the cases, so the loop ends on the first refusal
    // or after reading past the last entry.
    for (int i = 0; i < 3; ++i) {
      const std::map<std::wstring, std::string> inside = FilesBelow(destination);
      bool extracted = testsupport::ExtractNextEntry(reader, destination);
      // Only the named entry must fail and leave the destination exactly as it was just before it;
      // entries before it may extract normally.
      if (i == c.refusedEntry) {
        EXPECT_FALSE(extracted);
        EXPECT_EQ(FilesBelow(destination), inside) << "entry " << i << " wrote something";
      }
      if (!extracted) break;
    }
    EXPECT_EQ(OutsideDestination(), before);
    // The destination is emptied so the next case starts from an empty folder and its inside
    // snapshots stay unaffected.
    fs::DeleteTree(fs::FolderPath(destination), false);
  }
}

namespace {

// A stand-in for a signed executable: a copy of this test program whose certificate
// table directory points at a blob appended after `payload`, optionally 8-byte aligned.
std::string Signed(const std::string& program, const std::string& payload, bool align) {
  // With align set, zero bytes pad the file to a multiple of 8 before the blob, e.g. 4101 bytes
  // become 4104; without it the blob follows the payload directly.
  std::string bytes = program + payload;
  if (align) bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  // A 24-byte blob whose first four bytes hold its own length, followed by four header bytes and
  // sixteen filler bytes.
  std::string certificate = U32(24) + std::string("\x00\x02\x02\x00", 4) + std::string(16, '\x5a');
  // The certificate table directory holds a file offset, so the blob's position in the file is
  // what gets recorded.
  uint32_t offset = uint32_t(bytes.size());
  bytes += certificate;
  uint32_t pe;
  // The 32-bit value at 0x3c is the offset of the PE signature; the optional header starts 24
  // bytes later, after the 4-byte signature and the 20-byte file header.
  std::memcpy(&pe, &bytes[0x3c], 4);
  size_t optional = pe + 24;
  EXPECT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
  // Both checks fail the test when the program is not a PE32 image, since the directory offset
  // below assumes that layout.
  EXPECT_EQ(uint8_t(bytes[optional]), 0x0b);  // PE32
  // In a PE32 optional header the data directories start at offset 96 and take 8 bytes each; the
  // certificate table is entry 4, so its offset and size are replaced together.
  size_t security = optional + 96 + 4 * 8;
  bytes.replace(security, 8, U32(offset) + U32(uint32_t(certificate.size())));
  return bytes;
}

}  // namespace

// A package of one entry written by the writer behind `program`; the package's own bytes.
std::string PackageValidate::WriteBehind(const std::string& program) {
  WriteBytes(root + L"tool.exe", program);
  WriteBytes(root + L"a.txt", "alpha");
  CPackageWriter writer;
  // The writer copies tool.exe first and appends the package after it, so unsigned.exe is the
  // program followed by a package.
  EXPECT_TRUE(writer.CreateWithPrefix(root + L"unsigned.exe", root + L"tool.exe"));
  EXPECT_TRUE(writer.AddFile(root + L"a.txt", L"a.txt", L"sub\\"));
  // The model key and version written here are what the signed-executable test reads back from the
  // trailer.
  EXPECT_TRUE(writer.WriteTrailer(L"SIGNED", 9));
  writer.Reset();
  // Dropping the program's length from the front leaves only the package's bytes, which the
  // signing and digest cases reuse.
  return ReadBytes(root + L"unsigned.exe").substr(program.size());
}

TEST_F(PackageValidate, PackagesInsideSignedExecutables) {
  std::wstring self;
  GetModulePath(nullptr, self);
  // The running test executable is used because Signed needs a real PE32 image to patch.
  std::string program = ReadBytes(self);
  ASSERT_GT(program.size(), 4096u);

  const std::string package = WriteBehind(program);

  // A signed tool with the package appended after its signature: found at the file end.
  std::string signedTool = Signed(program, "", true);
  // Signing may align the certificates with zero bytes after the trailer: make it three.
  size_t extra = (8 + 5 - (program.size() + package.size()) % 8) % 8;
  std::string shifted = program + std::string(extra, '\x90');
  // Drops the byte just before the last 108 bytes, so the entries end one byte short while the
  // trailer stays intact.
  std::string damaged = package.substr(0, package.size() - 109) + package.substr(package.size() - 108);
  struct {
    const char* what;
    std::string bytes;
    PackageStatus status;
  } cases[] = {
      {"signed right after the package", Signed(program, package, false), PackageStatus::Sound},
      {"signed after the package and alignment", Signed(shifted, package, true), PackageStatus::Sound},
      {"package after a signed tool", signedTool + package, PackageStatus::Sound},
      {"signed tool alone", signedTool, PackageStatus::NoPackage},
      {"signed after a damaged package", Signed(program, damaged, false), PackageStatus::Damaged},
  };
  // Confirms the shifted case really has three alignment bytes: the signed size minus the 24-byte
  // blob minus the unaligned length.
  ASSERT_EQ(Signed(shifted, package, true).size() - 24 - (shifted.size() + package.size()), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& bytes = c.bytes;
    WriteBytes(root + L"p.exe", bytes);
    CPackageReader reader;
    ASSERT_TRUE(reader.Open(root + L"p.exe"));
    std::wstring reason;
    ASSERT_EQ(reader.Validate(&reason), c.status) << Narrow(reason);
    // Only sound cases go on to read the trailer and extract.
    if (c.status != PackageStatus::Sound) continue;
    PackageTrailer trailer{};
    reader.ReadTrailer(trailer);
    // The trailer fields must match what WriteBehind wrote: one entry, version 9, model key
    // SIGNED.
    EXPECT_EQ(trailer.entryCount, 1u);
    EXPECT_EQ(trailer.version, 9);
    EXPECT_EQ(std::wstring(trailer.modelKey), L"SIGNED");
    std::wstring destination = root + L"out\\";
    ASSERT_TRUE(testsupport::ExtractNextEntry(reader, destination));
    EXPECT_EQ(ReadBytes(destination + L"sub\\a.txt"), "alpha");
    fs::DeleteTree(fs::FolderPath(destination), false);
  }
}

TEST_F(PackageValidate, PayloadDigestIsTheSameSignedOrNotAndIgnoresWhatPrecedesThePackage) {
  std::wstring self;
  GetModulePath(nullptr, self);
  const std::string program = ReadBytes(self);
  const std::string package = WriteBehind(program);
  // The reference digest covers the package bytes alone, without the program in front of them.
  CSha256 sha;
  sha.Add(package.data(), package.size());
  const CSha256::Digest payload = sha.Finish();

  std::string otherProgram = program;
  // Flipping the lowest bit of one byte in the middle of the program changes only what precedes
  // the package, so the digest must still match.
  otherProgram[program.size() / 2] ^= 1;
  // The same filler as in the signed test, so Signed adds three alignment bytes after the package.
  const size_t extra = (8 + 5 - (program.size() + package.size()) % 8) % 8;
  const std::string shifted = program + std::string(extra, '\x90');
  std::string changedEntry = package;
  // Changes the first byte of the stored "alpha" content, so the package is still found but its
  // digest must differ.
  changedEntry[changedEntry.find("alpha")] = 'A';
  using R = PackageDigest::Result;
  struct {
    const char* what;
    std::string bytes;
    R result;
    bool samePayload;
  } cases[] = {
      {"plain data file", package, R::Found, true},
      {"self-running", program + package, R::Found, true},
      {"another program before it", otherProgram + package, R::Found, true},
      {"signed right after the package", Signed(program, package, false), R::Found, true},
      {"signed after the package and alignment", Signed(shifted, package, true), R::Found, true},
      {"an entry's byte changed", program + changedEntry, R::Found, false},
      {"signed tool alone", Signed(program, "", true), R::NoPackage, false},
      {"package size beyond the file", package.substr(0, package.size() - 108) +
                                           TrailerBytes(L"SIGNED", 1, uint32_t(package.size()) + 1, 9),
       R::NoPackage, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(root + L"p.exe", c.bytes);
    const PackageDigest digest = DigestPackageFile(root + L"p.exe");
    ASSERT_EQ(int(c.result), int(digest.result));
    if (c.result == R::Found) {
      // Only found cases carry a digest worth comparing.
      EXPECT_EQ(c.samePayload, digest.digest == payload);
    }
  }

  // A missing file gives Unreadable and keeps the system error it met.
  const PackageDigest missing = DigestPackageFile(root + L"missing.exe");
  EXPECT_EQ(int(R::Unreadable), int(missing.result));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), missing.error);
  PackageDigest found;
  found.result = R::Found;
  found.digest = payload;
  // The digest line is a fixed prefix followed by DigestText, which must be 64 lowercase hex
  // digits, two per byte of the 32-byte digest.
  EXPECT_EQ(L"Package SHA-256: " + DigestText(payload), PackageDigestLine(found));
  EXPECT_EQ(64u, DigestText(payload).size());
  EXPECT_EQ(std::wstring::npos, DigestText(payload).find_first_not_of(L"0123456789abcdef"));
}
