// The run's log: lines, and a log in a folder every account can write, which an elevated run
// writes only when the file there is its own and otherwise writes beside.
#include "runlog.h"

#include <gtest/gtest.h>

#include <functional>

#include "fileholders.h"
#include "handle.h"
#include "tempfolder.h"
#include "text.h"

namespace {

// The lines of a log without their time stamps.
std::vector<std::string> Texts(const std::wstring& path) {
  std::vector<std::string> texts;
  const std::string bytes = ReadBytes(path);
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    texts.push_back(bytes.substr(at + 24, end - at - 24));
    at = end + 2;
  }
  return texts;
}

std::string Utf8(const std::wstring& text) {
  std::string bytes(text.size() * 4 + 1, '\0');
  bytes.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &bytes[0],
                                          int(bytes.size()), nullptr, nullptr)));
  return bytes;
}

}  // namespace

TEST(RunLog, WhatStandsAtTheLogsPlaceDecidesWhetherItIsWritten) {
  using runlog::OpenedFile;
  auto opened = [](bool atPath, unsigned long attributes, unsigned long links) {
    OpenedFile file;
    file.opened = true;
    file.atPath = atPath;
    file.attributes = attributes;
    file.links = links;
    return file;
  };
  OpenedFile missing, held, unasked = opened(true, 0, 0);
  missing.error = ERROR_FILE_EXISTS;
  held.error = ERROR_SHARING_VIOLATION;
  unasked.error = ERROR_ACCESS_DENIED;
  struct {
    OpenedFile file;
    std::wstring reason;
  } cases[] = {
      {opened(true, FILE_ATTRIBUTE_NORMAL, 1), L""},
      {opened(true, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 1), L""},
      {opened(false, FILE_ATTRIBUTE_NORMAL, 1), L"is reached through a link"},
      {opened(true, FILE_ATTRIBUTE_REPARSE_POINT, 1), L"is a link"},
      {opened(false, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 1), L"is a link"},
      {opened(true, FILE_ATTRIBUTE_DIRECTORY, 1), L"is a folder"},
      {opened(true, FILE_ATTRIBUTE_NORMAL, 2), L"has 2 names (hard links)"},
      {unasked, L"cannot say what it is: " + text::SystemMessage(ERROR_ACCESS_DENIED)},
      {missing, L"is there but cannot be opened as a file (a link that leads nowhere?)"},
      {held, L"cannot be opened: " + text::SystemMessage(ERROR_SHARING_VIOLATION)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reason, runlog::UntrustedLogReason(c.file));
}

TEST(RunLog, ALogBesideIsNamedForTheRun) {
  SYSTEMTIME time{};
  time.wYear = 2026, time.wMonth = 3, time.wDay = 7, time.wHour = 9, time.wMinute = 5, time.wSecond = 1;
  EXPECT_EQ(L"C:\\Windows\\Temp\\cfgunpack-20260307-090501-4242.log",
            runlog::LogBeside(L"C:\\Windows\\Temp\\cfgunpack.log", time, 4242, 0));
  EXPECT_EQ(L"C:\\Windows\\Temp\\cfgunpack-20260307-090501-4242-3.log",
            runlog::LogBeside(L"C:\\Windows\\Temp\\cfgunpack.log", time, 4242, 2));
  EXPECT_EQ(L"C:\\a.b\\log-20260307-090501-1.log", runlog::LogBeside(L"C:\\a.b\\log", time, 1, 0));
}

TEST(RunLog, AFileThatIsNotTheLogsOwnIsLeftAloneAndTheLogGoesBeside) {
  TempFolder folder;
  const std::wstring log = folder / L"cfgunpack.log";
  std::wstring found;

  // Missing: made; there: appended to.
  ASSERT_TRUE(runlog::OpenAsItself(log, found));
  EXPECT_EQ(L"", found);
  runlog::Line(L"first");
  ASSERT_TRUE(runlog::OpenAsItself(log, found));
  runlog::Line(L"second");
  runlog::Close();
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), Texts(log));

  // A second name of another file (a hard link), a folder, a file held without sharing: each stays
  // as it was, and the log is a new file beside it that says what it found.
  const std::wstring other = folder / L"other.txt";
  WriteBytes(other, "not a log");
  struct {
    const char* what;
    std::function<void()> place;
    std::wstring reason;
  } cases[] = {
      {"hard link",
       [&] {
         DeleteFileW(log.c_str());
         ASSERT_TRUE(CreateHardLinkW(log.c_str(), other.c_str(), nullptr));
       },
       L"has 2 names (hard links)"},
      {"folder",
       [&] {
         DeleteFileW(log.c_str());
         ASSERT_TRUE(CreateDirectoryW(log.c_str(), nullptr));
       },
       L"cannot be opened: " + text::SystemMessage(ERROR_ACCESS_DENIED)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.place();
    const std::vector<std::wstring> filesBefore = folder.Files();
    ASSERT_TRUE(runlog::OpenAsItself(log, found));
    EXPECT_EQ(log + L" " + c.reason, found);
    const std::wstring beside = runlog::Path();
    runlog::Line(L"beside");
    runlog::Close();
    EXPECT_EQ(folder.Path(), beside.substr(0, folder.Path().size()));
    EXPECT_EQ(0u, beside.find(folder / L"cfgunpack-")) << testsupport::Utf8(beside);
    EXPECT_EQ(std::vector<std::string>{"beside"}, Texts(beside));
    EXPECT_EQ("not a log", ReadBytes(other));
    DeleteFileW(beside.c_str());
    EXPECT_EQ(filesBefore, folder.Files());
  }
}

// A refusal for a file in use names who holds it where the platform can tell; the asking keeps
// the caller's error. Under Wine the Restart Manager knows no holders, so the line is the plain
// refusal there; on Windows it names this very process.
TEST(RunLog, ARefusalForAFileInUseNamesItsHoldersWhereThePlatformCanTell) {
  EXPECT_EQ(L"", HoldersText({}));
  EXPECT_EQ(L"held by Scanner Buttons (process 12), a program (process 7)",
            HoldersText({{12, L"Scanner Buttons"}, {7, L""}}));
  EXPECT_TRUE(IsInUseError(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(IsInUseError(ERROR_ACCESS_DENIED));

  TempFolder folder;
  const std::wstring held = folder / L"held.dat";
  WriteBytes(held, "x");
  CScopedHandle holding(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holding.IsValid());
  SetLastError(ERROR_SHARING_VIOLATION);
  const std::vector<FileHolder> holders = WhoHolds(held);
  EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
  for (const FileHolder& holder : holders) EXPECT_EQ(GetCurrentProcessId(), holder.processId);

  const std::wstring log = folder / L"run.log";
  std::wstring found;
  ASSERT_TRUE(runlog::OpenAsItself(log, found));
  runlog::Refused(L"Could not write " + held, ERROR_SHARING_VIOLATION, held);
  runlog::Refused(L"Could not write " + held, ERROR_ACCESS_DENIED, held);
  runlog::Close();
  const std::string inUse = Utf8(L"Could not write " + held + L": " + text::SystemMessage(ERROR_SHARING_VIOLATION));
  const std::string denied = Utf8(L"Could not write " + held + L": " + text::SystemMessage(ERROR_ACCESS_DENIED));
  const std::vector<std::string> lines = Texts(log);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(inUse + (holders.empty() ? "" : " (" + Utf8(HoldersText(holders)) + ")"), lines[0]);
  EXPECT_EQ(denied, lines[1]);
}
