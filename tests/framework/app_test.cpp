// The application object: its name, the run and its exit code, the command line.
#include "app.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "exception.h"

namespace {

// Counts how often InitInstance runs and chooses whether it sets an exit code or throws either
// kind of exception.
class CTestApp : public CWinApp {
 public:
  using CWinApp::CWinApp;
  enum class Outcome { setsCode, throwsFrameworkException, throwsOtherException };
  Outcome outcome = Outcome::setsCode;
  int code = 0;
  int runs = 0;

  bool InitInstance() override {
    ++runs;
    CWinApp::InitInstance();
    switch (outcome) {
      case Outcome::setsCode:
        SetExitCode(code);
        return true;
      case Outcome::throwsFrameworkException:
        // Thrown as a pointer; the run is expected to end with exit code 1, just as for the
        // standard exception.
        throw new CException;
      case Outcome::throwsOtherException:
        throw std::runtime_error("unexpected");
    }
    return true;
  }
};

// The object registers itself as the current application only while it lives. The name derived
// from the executable is still given after it is gone, and a name passed to the constructor
// replaces it.
TEST(AppTest, NameIsTheExecutableBaseNameUnlessGiven) {
  {
    CWinApp app;
    EXPECT_EQ(L"framework_app_test", app.GetAppName());
    EXPECT_EQ(&app, AfxGetApp());
    EXPECT_EQ(GetModuleHandleW(nullptr), app.GetInstance());
  }
  EXPECT_EQ(nullptr, AfxGetApp());
  EXPECT_EQ(L"framework_app_test", AfxGetAppName());

  CWinApp named(L"Export Settings");
  EXPECT_EQ(L"Export Settings", AfxGetAppName());
}

// Each run calls InitInstance exactly once. The exit code is the one set with SetExitCode, or 1
// when an exception leaves InitInstance.
TEST(AppTest, RunGivesTheExitCodeAndSwallowsEscapingExceptions) {
  const struct {
    CTestApp::Outcome outcome;
    int code;
    int expected;
  } cases[] = {
      {CTestApp::Outcome::setsCode, 0, 0},
      {CTestApp::Outcome::setsCode, 3, 3},
      {CTestApp::Outcome::throwsFrameworkException, 0, 1},
      {CTestApp::Outcome::throwsOtherException, 0, 1},
  };
  for (const auto& c : cases) {
    CTestApp app;
    app.outcome = c.outcome;
    app.code = c.code;
    EXPECT_EQ(c.expected, AfxWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW));
    EXPECT_EQ(1, app.runs);
  }
}

// With no application object alive, the run returns 1 rather than failing in another way.
TEST(AppTest, WithoutApplicationObjectTheRunFails) {
  EXPECT_EQ(nullptr, AfxGetApp());
  EXPECT_EQ(1, AfxWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW));
}

// The cases cover a quoted path with spaces, a repeated space between arguments, and a
// backslash-escaped quote that becomes a literal quote.
TEST(AppTest, CommandLineSplitsAsThePlatformDoes) {
  const struct {
    std::wstring line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"cfgunpack.exe /s", {L"cfgunpack.exe", L"/s"}},
      {L"\"C:\\Program Files\\x\\pkg.exe\" /S extra", {L"C:\\Program Files\\x\\pkg.exe", L"/S", L"extra"}},
      {L"pkg.exe \"a b\"  c", {L"pkg.exe", L"a b", L"c"}},
      {L"pkg.exe a\\\"b", {L"pkg.exe", L"a\"b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.args, SplitCommandLine(c.line));

  CWinApp app;
  std::vector<std::wstring> own = app.GetArguments();
  ASSERT_FALSE(own.empty());
  // The first argument is the test executable's own path.
  EXPECT_NE(std::wstring::npos, own[0].find(L"framework_app_test"));
}

}  // namespace
