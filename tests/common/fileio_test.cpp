// Files over handles: what each operation does to the file, and the platform's reason when it cannot.
#include "fileio.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "filesystem.h"
#include "testfiles.h"

using testsupport::CTempFolder;
using testsupport::ReadFileBytes;

TEST(FileIo, WritesReadsAndSaysWhyNot) {
  CTempFolder t;
  const std::wstring path = t / L"file.bin";
  fs::OutFile out;
  ASSERT_TRUE(out.Create(path, CREATE_NEW));
  ASSERT_TRUE(out.Write(std::string("hello world")));
  uint64_t position = 0, size = 0;
  EXPECT_TRUE(out.Position(position));
  EXPECT_EQ(11u, position);
  // Cut back, and written on from the cut.
  ASSERT_TRUE(out.TruncateAt(5));
  ASSERT_TRUE(out.Write(std::string("!")));
  EXPECT_TRUE(out.Size(size));
  EXPECT_EQ(6u, size);
  // Kept to this program while open without sharing; made new only where nothing is.
  fs::InFile in;
  EXPECT_FALSE(in.Open(path));
  EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
  EXPECT_FALSE(fs::OutFile().Create(path, CREATE_NEW));
  EXPECT_EQ(DWORD(ERROR_FILE_EXISTS), GetLastError());
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ("hello!", ReadFileBytes(path));

  ASSERT_TRUE(in.Open(path));
  char three[3];
  ASSERT_TRUE(in.ReadAt(1, three, sizeof three));
  EXPECT_EQ("ell", std::string(three, sizeof three));
  EXPECT_TRUE(in.Position(position));
  EXPECT_EQ(4u, position);
  // The file ends before the bytes asked for: that is an error of its own.
  char more[10];
  EXPECT_FALSE(in.ReadFull(more, sizeof more));
  EXPECT_EQ(DWORD(ERROR_HANDLE_EOF), GetLastError());
  size_t got = 99;
  EXPECT_TRUE(in.Read(more, sizeof more, got));
  EXPECT_EQ(0u, got);
  // Whole, from where it stands once opened, and only up to a limit.
  std::string bytes;
  ASSERT_TRUE(in.Seek(0));
  EXPECT_FALSE(in.ReadWhole(bytes, 5));
  EXPECT_EQ(DWORD(ERROR_FILE_TOO_LARGE), GetLastError());
  ASSERT_TRUE(in.Seek(0));
  EXPECT_TRUE(in.ReadWhole(bytes));
  EXPECT_EQ("hello!", bytes);

  EXPECT_FALSE(fs::InFile().Open(t / L"missing.bin"));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(FileIo, AHandleGoesWhereItIsHandedAndAFileMarkedToGoGoesWithIt) {
  CTempFolder t;
  const std::wstring kept = t / L"kept.bin", gone = t / L"gone.bin";
  fs::OutFile first;
  ASSERT_TRUE(first.OpenAs(kept, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW));
  ASSERT_TRUE(first.Write(std::string("kept")));
  // Marked, and unmarked again: it stays.
  ASSERT_TRUE(first.DeleteOnClose());
  ASSERT_TRUE(first.DeleteOnClose(false));
  fs::File handedOver(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(handedOver.IsOpen());
  EXPECT_TRUE(handedOver.Close());
  EXPECT_EQ("kept", ReadFileBytes(kept));

  fs::OutFile second;
  ASSERT_TRUE(second.OpenAs(gone, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW));
  ASSERT_TRUE(second.Write(std::string("gone")));
  ASSERT_TRUE(second.DeleteOnClose());
  second.Close();
  EXPECT_EQ(fs::Kind::Missing, fs::KindOf(gone));
  // Without DELETE access the platform refuses the mark, and says so.
  fs::OutFile plain;
  ASSERT_TRUE(plain.Create(t / L"plain.bin", CREATE_NEW));
  EXPECT_FALSE(plain.DeleteOnClose());
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}
