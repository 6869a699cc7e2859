// The import program's own procedure run in this process, and the machine it may touch.
#include "importrun.h"

#include <cwchar>
#include <functional>
#include <optional>

#include "filesystem.h"
#include "installation.h"
#include "mainapp.h"
#include "modulefolders.h"
#include "ui.h"

namespace {

// Test double of the main app: lets a run override the lock wait and the window station, and
// records the name of each file extracted.
class CRecordingApp : public CMainApp {
 public:
  // files_ refers to the caller's vector, which must outlive the app; station_ is not owned, and
  // null means the base class's station.
  CRecordingApp(std::vector<std::wstring>& files, std::optional<DWORD> lockWait, const WindowStation* station)
      : files_(files), lockWait_(lockWait), station_(station) {}

 protected:
  DWORD LockWaitMilliseconds() const override {
    return lockWait_ ? *lockWait_ : CMainApp::LockWaitMilliseconds();
  }
  WindowStation StationOfThisRun() const override {
    return station_ ? *station_ : CMainApp::StationOfThisRun();
  }
  void OnExtractFile(const std::wstring& fileName) override {
    // The name is recorded before the base extraction runs, so an entry whose extraction fails is
    // still the last one in the list.
    files_.push_back(fileName);
    CMainApp::OnExtractFile(fileName);
  }

 private:
  std::vector<std::wstring>& files_;
  std::optional<DWORD> lockWait_;  // the command line's when none
  const WindowStation* station_;
};

// The confirmation dialog runs its own modal loop on this thread: it is answered from a hook
// on the thread's windows as soon as it becomes active.
struct QuestionAnswer {
  int button;
  std::vector<std::wstring>* questions;
};
// The hook runs on the thread that installed it, so a per-thread pointer keeps concurrent runs on
// other threads apart.
thread_local QuestionAnswer* g_answer = nullptr;

// When a window captioned "Import Settings" is activated, its static text (the first child with ID
// -1) is recorded and a click of the chosen button is posted; the dialog's own modal loop handles
// that click.
LRESULT CALLBACK AnswerQuestion(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_answer) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // Captions longer than 63 characters are cut off and never match.
    wchar_t caption[64] = L"";
    GetWindowTextW(window, caption, 64);
    if (std::wcscmp(caption, L"Import Settings") == 0) {
      wchar_t question[1024] = L"";
      GetDlgItemTextW(window, -1, question, 1024);
      g_answer->questions->push_back(question);
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(g_answer->button, BN_CLICKED), 0);
    }
  }
  // Activation is never blocked here; the chain's result is returned.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class CScopedQuestionAnswer {
 public:
  // The hook covers only this thread's windows. If installing it fails, hook_ is null, and dialogs
  // stay unanswered.
  explicit CScopedQuestionAnswer(QuestionAnswer& answer)
      : hook_(SetWindowsHookExW(WH_CBT, AnswerQuestion, nullptr, GetCurrentThreadId())) {
    g_answer = &answer;
  }
  ~CScopedQuestionAnswer() {
    g_answer = nullptr;
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  CScopedQuestionAnswer(const CScopedQuestionAnswer&) = delete;
  CScopedQuestionAnswer& operator=(const CScopedQuestionAnswer&) = delete;

 private:
  HHOOK hook_;
};

// Tree entries below `except` are left out. For example, with root "C:\T\" and except "C:\T\pkg\",
// skip is "PKG\", upper-cased to match the listing keys, and every key starting with it is
// dropped. An `except` not spelled with `root` as its exact prefix excludes nothing.
void AddTree(testsupport::TreeListing& all, const std::wstring& root, const std::wstring& except = L"") {
  std::wstring skip = except.substr(0, root.size()) == root ? except.substr(root.size()) : L"";
  if (!skip.empty()) CharUpperBuffW(&skip[0], DWORD(skip.size()));
  for (const auto& [path, entry] : testsupport::ListTree(root))
    if (skip.empty() || path.compare(0, skip.size(), skip) != 0) all[root + path] = entry;
}

// Message boxes are answered OK and their texts kept. Both hooks are scoped to `run` and removed
// before the outcome is returned.
ImportOutcome Recorded(int answer, const std::function<int(ImportOutcome&)>& run) {
  ImportOutcome outcome;
  ui::ScopedMessageBoxHook boxes([&outcome](const ui::MessageBoxRequest& request) {
    outcome.boxes.push_back(request.text);
    return IDOK;
  });
  QuestionAnswer question{answer, &outcome.questions};
  CScopedQuestionAnswer answering(question);
  outcome.status = run(outcome);
  return outcome;
}

}  // namespace

ImportOutcome RunImport(const std::wstring& packagePath, bool silent, int answer, DWORD lockWait) {
  return Recorded(answer, [&](ImportOutcome& outcome) {
    CRecordingApp app(outcome.files, lockWait, nullptr);
    return int(app.ImportPackage(packagePath, silent));
  });
}

ImportOutcome RunCommandLineOf(const std::vector<std::wstring>& arguments, const std::wstring& packagePath,
                               int answer, const WindowStation* station) {
  return Recorded(answer, [&](ImportOutcome& outcome) {
    CRecordingApp app(outcome.files, std::nullopt, station);
    // The package path takes the program-name position and is followed by the arguments.
    std::vector<std::wstring> commandLine = {packagePath};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return app.RunCommandLine(commandLine, packagePath);
  });
}

testsupport::TreeListing TempListing(const std::wstring& except) {
  std::wstring temp;
  GetTempFolder(temp);
  testsupport::TreeListing all;
  AddTree(all, temp, except);
  return all;
}

testsupport::TreeListing MachineListing(const testsupport::Installation& installation,
                                        const std::wstring& except) {
  // `except` applies only to the temporary folder; the other roots are listed whole.
  testsupport::TreeListing all = TempListing(except);
  for (const std::wstring& root :
       {GetCommonDocumentsFolder(), GetCommonAppDataFolder(), installation.settingsFolder})
    AddTree(all, root);
  // A file that escaped its destination may land anywhere on the drive: its top level at least.
  const std::wstring drive = GetWindowsFolder().substr(0, 3);
  fs::ForEachEntry(fs::FolderPath(drive), [&](const fs::Entry& found) {
    testsupport::TreeEntry entry;
    // Only names and the folder flag are kept for the drive's top level (e.g. "C:\" from the
    // Windows folder), not file contents.
    entry.folder = (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    all[drive + found.name] = entry;
    return true;
  });
  return all;
}
