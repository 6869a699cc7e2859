// Message boxes and the save-file dialog: the hooks, the default icon and caption, the platform's dialog.
#include "ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app.h"

namespace {

// The default icon depends on the buttons only when no icon is given. OK and OK/Cancel get the
// exclamation, the Yes/No sets get the question, and Retry/Cancel gets none. A given icon is kept,
// and other flags such as topmost neither count as an icon nor are dropped.
TEST(UiTest, DefaultIconFollowsTheButtons) {
  const struct {
    UINT type;
    UINT expected;
  } cases[] = {
      {MB_OK, MB_OK | MB_ICONEXCLAMATION},
      {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
      {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
      {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION},
      {MB_RETRYCANCEL, MB_RETRYCANCEL},
      {MB_OK | MB_ICONINFORMATION, MB_OK | MB_ICONINFORMATION},
      {MB_OK | MB_ICONERROR, MB_OK | MB_ICONERROR},
      {MB_YESNO | MB_ICONEXCLAMATION, MB_YESNO | MB_ICONEXCLAMATION},
      {MB_OK | MB_TOPMOST, MB_OK | MB_TOPMOST | MB_ICONEXCLAMATION},
  };
  // The type is printed with any failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(c.expected, ui::WithDefaultIcon(c.type)) << c.type;
}

// Each '|' becomes a NUL, and the result always ends in two NULs, whether the text ends in "||",
// "|" or nothing. Empty text stays empty.
TEST(UiTest, FilterTextBecomesNulSeparatedPairs) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs, which a plain wide literal would cut off at the first
  // one.
  const struct {
    std::wstring filter;
    std::wstring expected;
  } cases[] = {
      {L"Execute files(*.exe)|*.exe||", L"Execute files(*.exe)\0*.exe\0\0"s},
      {L"Data files(*.dat)|*.dat||", L"Data files(*.dat)\0*.dat\0\0"s},
      {L"A|*.a|B|*.b|", L"A\0*.a\0B\0*.b\0\0"s},
      {L"A|*.a", L"A\0*.a\0\0"s},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, ui::FilterToPlatform(c.filter)) << c.filter;
}

// The hook receives the text, caption and type as passed, and its answer becomes ShowMessageBox's
// result.
TEST(UiTest, HookSeesTheMessageBoxAndAnswersIt) {
  std::vector<ui::MessageBoxRequest> seen;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    seen.push_back(r);
    return IDNO;
  });
  EXPECT_EQ(IDNO, ui::ShowMessageBox(nullptr, L"Continue?\r\nReally", L"Caption", MB_YESNO | MB_ICONWARNING));
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(L"Continue?\r\nReally", seen[0].text);
  EXPECT_EQ(L"Caption", seen[0].caption);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING), seen[0].type);
}

// While the inner hook lives, it alone answers. Leaving its scope brings back the outer one, so
// each hook sees only its own message.
TEST(UiTest, ScopedHooksNestAndRestoreThePreviousOne) {
  std::vector<std::wstring> outer, inner;
  ui::ScopedMessageBoxHook first([&](const ui::MessageBoxRequest& r) {
    outer.push_back(r.text);
    return IDOK;
  });
  {
    ui::ScopedMessageBoxHook second([&](const ui::MessageBoxRequest& r) {
      inner.push_back(r.text);
      return IDYES;
    });
    EXPECT_EQ(IDYES, ui::ShowMessageBox(nullptr, L"inner", L"", MB_OK));
  }
  EXPECT_EQ(IDOK, ui::ShowMessageBox(nullptr, L"outer", L"", MB_OK));
  EXPECT_EQ(std::vector<std::wstring>{L"inner"}, inner);
  EXPECT_EQ(std::vector<std::wstring>{L"outer"}, outer);
}

// With no CWinApp, or with one whose name was never set, the caption is the test executable's
// name, and SetAppName replaces it. The default icon rule applies here too: the OK box gains the
// exclamation and the Yes/No box the question.
TEST(UiTest, AfxMessageBoxUsesTheApplicationNameOrTheExecutableNameAsCaption) {
  std::vector<ui::MessageBoxRequest> seen;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    seen.push_back(r);
    return IDOK;
  });
  AfxMessageBox(L"without application");
  {
    CWinApp app;
    AfxMessageBox(L"default name", MB_YESNO);
    app.SetAppName(L"Export Settings");
    AfxMessageBox(L"renamed", MB_OK | MB_ICONINFORMATION);
  }
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(L"framework_ui_test", seen[0].caption);
  EXPECT_EQ(UINT(MB_OK | MB_ICONEXCLAMATION), seen[0].type);
  EXPECT_EQ(L"framework_ui_test", seen[1].caption);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), seen[1].type);
  EXPECT_EQ(L"Export Settings", seen[2].caption);
  EXPECT_EQ(L"renamed", seen[2].text);
  EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), seen[2].type);
}

// A hook that returns true with a path gives IDOK and that path; returning false gives IDCANCEL
// and an empty path.
TEST(UiTest, SaveFileDialogPassesItsRequestToTheHookAndReturnsTheChoice) {
  std::vector<ui::SaveFileRequest> seen;
  bool confirm = true;
  ui::ScopedSaveFileHook hook([&](const ui::SaveFileRequest& r, std::wstring& path) {
    seen.push_back(r);
    if (confirm) path = L"C:\\out\\chosen.exe";
    return confirm;
  });

  CFileDialog chosen(L"exe", L"OPSettings_20240131.exe", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                     L"Execute files(*.exe)|*.exe||");
  EXPECT_EQ(IDOK, chosen.DoModal());
  EXPECT_EQ(L"C:\\out\\chosen.exe", chosen.GetPathName());

  confirm = false;
  CFileDialog cancelled(L"dat", L"x.dat", OFN_PATHMUSTEXIST, L"Data files(*.dat)|*.dat||");
  EXPECT_EQ(IDCANCEL, cancelled.DoModal());
  EXPECT_EQ(L"", cancelled.GetPathName());

  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(L"OPSettings_20240131.exe", seen[0].initialName);
  EXPECT_EQ(L"exe", seen[0].defaultExtension);
  EXPECT_EQ(L"Execute files(*.exe)|*.exe||", seen[0].filter);
  // Only these bits are compared, since the request may carry others. OFN_EXPLORER must be present
  // although the caller did not ask for it.
  const DWORD wanted = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  EXPECT_EQ(wanted, seen[0].flags & wanted);
  // The overwrite prompt is passed on only when the caller asked for it.
  EXPECT_EQ(0u, seen[1].flags & OFN_OVERWRITEPROMPT);
}

struct OwnDialogSearch {
  DWORD pid;
  HWND found;
};

// Returning FALSE stops EnumWindows at the first visible window of this process that has the
// standard dialog class.
BOOL CALLBACK MatchOwnDialog(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<OwnDialogSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // GetClassNameW truncates to the 64-character buffer, and the zero fill keeps the name
  // terminated even if the call fails.
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (pid == s->pid && IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The save dialog of this process, once it is on screen.
HWND FindOwnSaveDialog() {
  // found stays null until a window matches, so a dialog not yet shown yields nullptr.
  OwnDialogSearch search{GetCurrentProcessId(), nullptr};
  EnumWindows(MatchOwnDialog, LPARAM(&search));
  return search.found;
}

// Types a name into the platform's own save dialog, as a person would, and presses Save.
TEST(UiTest, PlatformSaveDialogShowsTheFilterAndAddsTheDefaultExtension) {
  wchar_t folder[MAX_PATH];
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
  const std::wstring typed = std::wstring(folder) + L"chosen";

  DeleteFileW((typed + L".dat").c_str());  // no overwrite prompt from an earlier run

  // The person keeps at it until the dialog is gone: a slow machine may show the dialog late or drop an early
  // press. A dialog still up after two minutes is cancelled, so that the checks below fail instead of hanging.
  std::atomic<bool> closed{false};
  std::wstring firstFilter;
  // This thread stands in for the person while the main thread is blocked in DoModal.
  std::thread user([&] {
    const ULONGLONG deadline = GetTickCount64() + 120000;
    ULONGLONG lastPress = 0;
    while (!closed) {
      HWND dialog = FindOwnSaveDialog();
      const ULONGLONG now = GetTickCount64();
      // Explorer style: the file types list is cmb1, the file name box cmb13 (edt1 in older layouts).
      HWND name = dialog == nullptr ? nullptr : GetDlgItem(dialog, 0x47c);
      // Falls back to the other file name control id when the first one is absent.
      if (dialog != nullptr && name == nullptr) name = GetDlgItem(dialog, 0x480);
      if (dialog != nullptr && now >= deadline) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else if (name != nullptr && now - lastPress > 2000) {
        HWND types = GetDlgItem(dialog, 0x470);
        wchar_t text[256] = {};
        // The first entry of the types list is read once. A length under 255 ensures it fits the
        // 256-character buffer with its terminator.
        if (firstFilter.empty() && types != nullptr && SendMessageW(types, CB_GETLBTEXTLEN, 0, 0) < 255) {
          SendMessageW(types, CB_GETLBTEXT, 0, LPARAM(text));
          firstFilter = text;
        }
        // The name is typed without an extension, so the .dat checked below must come from the
        // default extension.
        SetWindowTextW(name, typed.c_str());
        // Posted rather than sent, so this thread never waits on the dialog's message loop.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
        lastPress = now;
      }
      Sleep(50);
    }
  });

  CFileDialog dialog(L"dat", L"OPSettings.dat", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                     L"Data files(*.dat)|*.dat||");
  INT_PTR result = dialog.DoModal();
  // Set only after DoModal returns, and the thread is joined before any check, so firstFilter is
  // read only once the thread has stopped writing it.
  closed = true;
  user.join();
  EXPECT_EQ(IDOK, result);
  // Compared ignoring case, so a path that differs from the expected one only in letter case still
  // passes.
  EXPECT_TRUE(CompareStringOrdinal(dialog.GetPathName().c_str(), -1, (typed + L".dat").c_str(), -1, TRUE) ==
              CSTR_EQUAL)
      << std::string(dialog.GetPathName().begin(), dialog.GetPathName().end());
  // The types list shows the description half of the filter pair, not its pattern.
  EXPECT_EQ(L"Data files(*.dat)", firstFilter);
}

}  // namespace
