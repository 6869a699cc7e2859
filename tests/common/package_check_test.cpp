// The plain checks on package bytes: entry paths, entry headers and texts, trailers,
// and where a package ends in a signed executable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "package_fixture.h"
#include "packageformat.h"

using namespace packagetest;

TEST(PackageCheck, SafeEntryPaths) {
  struct {
    std::wstring folder, name;
  } safe[] = {
      {L"", L"config.dat"},
      {L"B1\\", L"command.info"},
      {L"Vendor\\Driver\\profiles\\sub\\", L"Scan \u00e9.xml"},
      {L"a\\b", L"c"},       // a folder need not end with a backslash
      {L"a\\\\b\\", L"c"},   // a doubled separator stays inside
      {L"", L".profile"},    // a leading dot is an ordinary name
      {L"", L" lead"},       // so is a leading space
      {L"", L"CONFIG.dat"},  // starts like a device, is none
      {L"", L"COM10.txt"},
      {L"", L"LPT.log"},
      {L"con1\\", L"auxiliary"},
  };
  for (const auto& c : safe) EXPECT_TRUE(IsSafeEntryPath(c.folder, c.name)) << c.folder << L" | " << c.name;

  struct {
    std::wstring folder, name;
  } unsafe[] = {
      {L"..\\", L"x"},
      {L"a\\..\\..\\", L"x"},
      {L"..", L"x"},
      {L"a/../../", L"x"},  // the platform splits at forward slashes too
      {L"C:\\x\\", L"y"},
      {L"C:x\\", L"y"},
      {L"\\\\server\\share\\", L"x"},
      {L"\\rooted\\", L"x"},
      {L"/rooted/", L"x"},
      {L"dir.\\", L"x"},
      {L"dir \\", L"x"},
      {L"PRN\\", L"x"},
      {L"", L""},
      {L"", L"."},
      {L"", L".."},
      {L"", L"a\\b"},
      {L"", L"a/b"},
      {L"", L"x:stream"},
      {L"", L"name."},
      {L"", L"name "},
      {L"", L"CON"},
      {L"", L"con.txt"},
      {L"", L"Aux.tar.gz"},
      {L"", L"nul"},
      {L"", L"COM1"},
      {L"", L"COM0"},
      {L"", L"lpt0.txt"},
      {L"", L"lpt9.log"},
      {L"", L"NUL .txt"},
      {L"", L"COM\u00b9"},
      {L"", L"CONIN$"},
      {L"", L"a*b"},
      {L"", L"a?b"},
      {L"", L"tab\tname"},
      {L"", std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : unsafe)
    EXPECT_FALSE(IsSafeEntryPath(c.folder, c.name)) << c.folder << L" | " << c.name;
}

// The platform splits a path at a slash as at a backslash, and a doubled separator names nothing:
// an import routes an entry by the folder as the check sees it.
TEST(PackageCheck, AnEntrysFolderHasOneForm) {
  struct {
    std::wstring folder, form;
  } cases[] = {
      {L"", L""},
      {L"Button01\\", L"Button01\\"},
      {L"Fwd/Slash\\", L"Fwd\\Slash\\"},
      {L"a\\\\b//c/", L"a\\b\\c\\"},
      {L"CO", L"CO\\"},  // a folder, even without its last separator: "CO" and "N" never make "CON"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.form, EntryFolderForm(c.folder)) << c.folder;
    EXPECT_TRUE(IsSafeEntryPath(c.folder, L"N")) << c.folder;
  }
}

TEST(PackageCheck, EntryHeaderStaysInsideTheRemainingBytes) {
  struct {
    PackageEntryHeader header;
    uint64_t remaining;
    bool sound;
  } cases[] = {
      {{2, 4, 0}, 6, true},
      {{2, 4, 0}, 5, false},
      {{2, 4, 10}, 16, true},
      {{2, 4, 10}, 15, false},
      {{3, 4, 0}, 100, false},  // odd
      {{0, 4, 0}, 100, false},  // no room for the terminator
      {{2, 0, 0}, 100, false},
      {{2, 0x80000000u, 0}, ~0ull, false},  // longer than any path
      {{2, 2, 0xFFFFFFFCu}, 10, false},     // would wrap in 32 bits
      {{2, 2, 0xFFFFFFFFu}, 0x100000003ull, true},
      {{2, 2, 0xFFFFFFFFu}, 0x100000002ull, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsEntryHeaderSound(c.header, c.remaining), c.sound)
        << c.header.folderBytes << " " << c.header.nameBytes << " " << c.header.dataBytes << " in "
        << c.remaining;
}

TEST(PackageCheck, EntryTextsEndInTheirOnlyZero) {
  auto sound = [](const std::string& bytes) {
    return IsEntryTextSound(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_TRUE(sound(std::string(2, '\0')));
  EXPECT_TRUE(sound(Utf16z(L"B1\\")));
  EXPECT_TRUE(sound(std::string("\0\1\0\0", 4)));  // U+0100: a zero byte is no zero unit
  EXPECT_FALSE(sound(""));
  EXPECT_FALSE(sound(std::string("a\0", 2)));             // not ended
  EXPECT_FALSE(sound(std::string("a\0\0\0b\0\0\0", 8)));  // zero inside
  EXPECT_FALSE(sound(std::string("a\0\0", 3)));           // odd

  std::string stored = std::string("a\0b\0\0\0c\0", 8);
  EXPECT_EQ(EntryText(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()), L"ab");
}

TEST(PackageCheck, TrailerPlausibility) {
  auto trailer = [](const std::string& bytes) {
    PackageTrailer t;
    std::memcpy(&t, bytes.data(), sizeof(t));
    return t;
  };
  EXPECT_TRUE(IsTrailerPlausible(trailer(TrailerBytes(L"K", 0, 108, 1)), 108));
  EXPECT_TRUE(IsTrailerPlausible(trailer(TrailerBytes(L"ABCDEFG", 3, 500, -1)), 500));
  EXPECT_FALSE(IsTrailerPlausible(trailer(TrailerBytes(L"K", 0, 107, 1)), 108));
  EXPECT_FALSE(IsTrailerPlausible(trailer(TrailerBytes(L"K", 3, 501, 1)), 500));
  std::string noMarker = TrailerBytes(L"K", 0, 108, 1);
  noMarker[0] = 'E';
  EXPECT_FALSE(HasPackageMarker(trailer(noMarker)));
  EXPECT_FALSE(IsTrailerPlausible(trailer(noMarker), 108));
  std::string unendedKey = TrailerBytes(L"", 0, 108, 1);
  for (int i = 0; i < 16; i += 2) unendedKey[80 + i] = 'K';
  EXPECT_TRUE(HasPackageMarker(trailer(unendedKey)));
  EXPECT_FALSE(IsTrailerPlausible(trailer(unendedKey), 108));
}

namespace {

// The first bytes of a PE32 (or PE32+) file whose certificate table directory says
// {offset, size}; `directories` is the number of data directories it declares.
std::vector<uint8_t> PeHead(uint32_t offset, uint32_t size, uint16_t magic = 0x10b,
                            uint32_t directories = 16) {
  std::vector<uint8_t> head(1024, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&head[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&head[at], &v, 2); };
  head[0] = 'M', head[1] = 'Z';
  const size_t pe = 0x80, optional = pe + 24;
  put32(0x3c, pe);
  std::memcpy(&head[pe], "PE\0\0", 4);
  size_t first = magic == 0x10b ? 96 : 112;
  put16(pe + 4 + 16, uint16_t(first + 16 * 8));
  put16(optional, magic);
  put32(optional + first - 4, directories);
  put32(optional + first + 4 * 8, offset);
  put32(optional + first + 4 * 8 + 4, size);
  return head;
}

}  // namespace

TEST(PackageCheck, PackageEndsBeforeCertificatesAtTheEndOfTheFile) {
  struct {
    std::vector<uint8_t> head;
    uint64_t length, end;
  } cases[] = {
      {PeHead(5000, 1000), 6000, 5000},
      {PeHead(5000, 1000, 0x20b), 6000, 5000},
      {PeHead(5000, 1000), 7000, 7000},  // something follows the certificates: an unsigned package
      {PeHead(5000, 0), 5000, 5000},
      {PeHead(0, 0), 6000, 6000},
      {PeHead(5000, 1000, 0x10b, 4), 6000, 6000},  // no security directory declared
      {PeHead(5000, 1000, 0x999), 6000, 6000},
      {PeHead(0xFFFFFFF0u, 0x20), 0x100000010ull, 0xFFFFFFF0u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PackageEndOfFile(c.head.data(), c.head.size(), c.length), c.end) << c.length;

  std::vector<uint8_t> head = PeHead(5000, 1000);
  EXPECT_EQ(PackageEndOfFile(head.data(), 0x80 + 24 + 96 + 4 * 8 + 7, 6000), 6000u);  // cut before the entry
  EXPECT_EQ(PackageEndOfFile(head.data(), 0x80 + 24 + 96 + 5 * 8, 6000), 5000u);
  EXPECT_EQ(PackageEndOfFile(nullptr, 0, 6000), 6000u);
  head[0] = 'X';
  EXPECT_EQ(PackageEndOfFile(head.data(), head.size(), 6000), 6000u);
  head = PeHead(5000, 1000);
  uint32_t distant = 0x7FFFFFF0;  // the new header lies far beyond the bytes given
  std::memcpy(&head[0x3c], &distant, 4);
  EXPECT_EQ(PackageEndOfFile(head.data(), head.size(), 6000), 6000u);
}

TEST(PackageCheck, TrailerPaddingBeforeCertificates) {
  auto padding = [](const std::string& tail) {
    return TrailerPaddingBeforeCertificates(reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  };
  std::string trailer = TrailerBytes(L"K", 0, 108, 0);  // version 0: the trailer itself ends in zeros
  EXPECT_EQ(padding("xyz" + trailer), 0);
  EXPECT_EQ(padding(trailer + std::string(3, '\0')), 3);
  EXPECT_EQ(padding(trailer + std::string(7, '\0')), 7);
  EXPECT_EQ(padding(trailer + std::string(8, '\0')), -1);
  EXPECT_EQ(padding(trailer + std::string("\0\1\0", 3)), -1);
  EXPECT_EQ(padding(trailer.substr(1)), -1);
  EXPECT_EQ(padding(std::string(115, '\0')), -1);
}
