// The default package name, the extension rules and the folder checks.
#include "exportpath.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "filesystem.h"
#include "modulefolders.h"

namespace {

// Per-character narrowing for readable gtest output; exact only for ASCII text such as these
// paths.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

TEST(ExportPath, DefaultNameCarriesTheDate) {
  // The name is OPSettings_ followed by the year, two-digit month and two-digit day, with .exe for
  // a self-running package and .dat otherwise; 1999, 12, 5 gives 19991205.
  EXPECT_EQ(DefaultExportFileName(2024, 1, 31, false), L"OPSettings_20240131.dat");
  EXPECT_EQ(DefaultExportFileName(2024, 1, 31, true), L"OPSettings_20240131.exe");
  EXPECT_EQ(DefaultExportFileName(1999, 12, 5, true), L"OPSettings_19991205.exe");
}

TEST(ExportPath, ExtensionIsCompletedOrRefused) {
  // A missing extension or a lone trailing dot is completed from the package form. An existing
  // extension is matched regardless of case and only after the last dot, and a wrong one names the
  // expected extension. A name that is empty before the extension is refused.
  const struct {
    const wchar_t* path;
    bool selfRunning;
    bool ok;
    const wchar_t* result;  // the path afterwards, or the message
  } cases[] = {
      {L"C:\\out\\settings", false, true, L"C:\\out\\settings.dat"},
      {L"C:\\out\\settings", true, true, L"C:\\out\\settings.exe"},
      {L"C:\\out\\settings.", false, true, L"C:\\out\\settings.dat"},
      {L"C:\\out\\SETTINGS.DAT", false, true, L"C:\\out\\SETTINGS.DAT"},
      {L"C:\\out\\a.b.Exe", true, true, L"C:\\out\\a.b.Exe"},
      {L"C:\\out\\settings.txt", false, false, L"Only .dat file can be exported."},
      {L"C:\\out\\settings.dat", true, false, L"Only .exe file can be exported."},
      {L"C:\\out\\settings.exe", false, false, L"Only .dat file can be exported."},
      {L"C:\\out\\.dat", false, false, L"Please enter a path and file name."},
      {L"C:\\out\\", true, false, L"Please enter a path and file name."},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path, message;
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(CheckExportExtension(path, c.selfRunning, message), c.ok);
    EXPECT_EQ(Narrow(c.ok ? path : message), Narrow(c.result));
    if (!c.ok) {
      // A refused path is left exactly as given.
      EXPECT_EQ(path, c.path);
    }
  }
}

// The cases append names directly to this folder, so they rely on it ending with a backslash.
std::wstring Temp() {
  std::wstring folder;
  GetTempFolder(folder);
  return folder;
}

TEST(ExportPath, OnlyAbsoluteFoldersInNormalFormPass) {
  const std::wstring temp = Temp();
  ASSERT_FALSE(temp.empty());
  // Surrounding spaces are ignored, and a missing folder at any depth is Missing. Dot segments, an
  // empty segment, a relative or empty path, and a folder longer than MAX_PATH are Invalid.
  const struct {
    std::wstring folder;
    FolderState state;
  } cases[] = {
      {temp, FolderState::Usable},
      {L"  " + temp + L"  ", FolderState::Usable},
      {temp + L"export-missing-folder\\", FolderState::Missing},
      {temp + L"export-missing-folder\\below\\", FolderState::Missing},
      {temp + L"..\\", FolderState::Invalid},
      {temp + L".\\", FolderState::Invalid},
      {temp + L"a\\\\b\\", FolderState::Invalid},
      {L"relative\\", FolderState::Invalid},
      {L"", FolderState::Invalid},
      {temp + std::wstring(260, L'x') + L"\\", FolderState::Invalid},
  };
  for (const auto& c : cases) {
    std::wstring folder = c.folder;
    SCOPED_TRACE(Narrow(c.folder));
    EXPECT_EQ(ExamineExportFolder(folder), c.state);
  }
}

TEST(ExportPath, AFileIsNotAFolder) {
  std::wstring file = Temp() + L"export-a-file";
  // CREATE_ALWAYS replaces a file left by an earlier run; the handle is closed at once because
  // only the file's existence matters.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  std::wstring folder = file + L"\\";
  // An existing file named as a folder is Invalid rather than Missing.
  EXPECT_EQ(ExamineExportFolder(folder), FolderState::Invalid);
  DeleteFileW(file.c_str());
}

TEST(ExportPath, AMissingFolderIsCreatedOnlyWhenConfirmed) {
  const std::wstring folder = Temp() + L"export-new\\inner\\";
  std::wstring asked;
  auto no = [&](const std::wstring& question) {
    asked = question;
    return false;
  };
  // The refusing callback records the question; no folder is created, and validation fails.
  EXPECT_FALSE(ValidateExportFolder(folder, no));
  EXPECT_EQ(asked, L"\"" + folder + L" is not exist.  Do you want to create the folder?");
  EXPECT_FALSE(fs::IsFolder(folder));

  // Confirming creates both levels at once.
  EXPECT_TRUE(ValidateExportFolder(folder, [](const std::wstring&) { return true; }));
  EXPECT_TRUE(fs::IsFolder(folder));
  // RemoveDirectoryW removes only empty folders, so the inner one goes first.
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW((Temp() + L"export-new").c_str());
}

TEST(ExportPath, TooLongMeansThePathOrTheFolderOfItsTemporaryFile) {
  const std::wstring folder246 = L"C:\\" + std::wstring(242, L'f') + L"\\";
  // A path may have at most 259 characters, and its folder, with the trailing backslash, at most
  // 246.
  ASSERT_EQ(folder246.size(), 246u);
  const struct {
    std::wstring path;
    bool tooLong;
  } cases[] = {
      {L"C:\\out\\pack.exe", false},
      {folder246 + L"p.exe", false},
      {L"C:\\" + std::wstring(243, L'f') + L"\\p.exe", true},     // no room for the temporary name
      {L"C:\\out\\" + std::wstring(248, L'n') + L".exe", false},  // 259 characters
      {L"C:\\out\\" + std::wstring(249, L'n') + L".exe", true},
      {L"C:\\" + std::wstring(299, L'x'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(IsExportPathTooLong(c.path), c.tooLong);
  }
}

// The order is: empty path, invalid folder, extension completed then checked, length measured
// after completion, and guarded places, all before any question about a missing folder. The never
// callback fails the test if a question is asked.
TEST(ExportPath, PreparingFollowsTheDialogsOrder) {
  const std::wstring temp = Temp();
  auto never = [](const std::wstring&) -> bool {
    ADD_FAILURE() << "no question expected";
    return false;
  };
  // A guarded folder that does not exist yet: an output below it is refused before
  // anyone is asked to create it.
  const std::wstring guardedFolder = temp + L"export-guarded";
  // The label appears in the refusal after "would lie in", followed by the guarded folder in
  // brackets, and the message carries the path with its completed .dat.
  const std::vector<GuardedPlace> guarded = {MakeGuardedPlace(guardedFolder, true, L"the profiles folder")};
  const std::wstring tooLong =
      L"The path is too long. Choose a path of at most 259 characters, in a folder of at most 246.";
  // The row of x characters is MAX_PATH - 4 - temp.size() long, so adding ".exe" makes exactly 260
  // characters, one over the limit.
  const struct {
    std::wstring path;
    bool selfRunning;
    bool ok;
    std::wstring result;
  } cases[] = {
      {L"", true, false, L"Please enter a path and file name."},
      {L"relative\\pack.exe", true, false, L"Invalid path."},
      {temp + L"..\\pack.exe", true, false, L"Invalid path."},
      {temp + L"pack", true, true, temp + L"pack.exe"},
      {temp + L"pack.txt", false, false, L"Only .dat file can be exported."},
      {L"C:\\" + std::wstring(299, L'x') + L".exe", true, false, tooLong},
      {temp + std::wstring(MAX_PATH - 4 - temp.size(), L'x'), true, false, tooLong},  // with ".exe" added
      {guardedFolder + L"\\new\\pack", false, false,
       L"The package cannot be written to " + guardedFolder +
           L"\\new\\pack.dat: it would lie in the "
           L"profiles folder (" +
           guardedFolder +
           L"), which the export reads or removes. "
           L"Choose another place."},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path, message;
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(PrepareExportPath(path, c.selfRunning, guarded, never, message), c.ok);
    EXPECT_EQ(Narrow(c.ok ? path : message), Narrow(c.result));
  }
  // The refusal leaves the guarded folder uncreated.
  EXPECT_FALSE(fs::IsFolder(guardedFolder));
}

}  // namespace
