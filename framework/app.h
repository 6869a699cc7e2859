// The application object: start-up, its name as message-box caption, the command line, the exit code.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "object.h"

// One instance per program, usually global. The program's wWinMain forwards to AfxWinMain:
//   CMainApp theApp;
//   int WINAPI wWinMain(HINSTANCE h, HINSTANCE p, LPWSTR c, int s) { return AfxWinMain(h, p, c, s); }
class CWinApp : public CObject {
 public:
  // A null name means the executable file's base name, as the classic framework does.
  explicit CWinApp(const wchar_t* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The program's work. The base version prepares the common controls and returns true.
  virtual bool InitInstance();
  // Runs InitInstance and gives the exit code. An exception that escapes it ends the
  // program quietly with exit code 1; the program cannot crash through the framework.
  int Run();

  const std::wstring& GetAppName() const { return appName_; }
  void SetAppName(const std::wstring& name) { appName_ = name; }
  // The process's exit code; 0 unless the program sets another.
  void SetExitCode(int code) { exitCode_ = code; }
  HINSTANCE GetInstance() const { return instance_; }
  // The process command line split in the platform's usual way; the first is the program.
  std::vector<std::wstring> GetArguments() const;

 private:
  std::wstring appName_;
  int exitCode_ = 0;
  HINSTANCE instance_;
};

// The one application object, or null when none exists.
CWinApp* AfxGetApp();
// The caption that message boxes carry: the application's name, or the executable's base name.
std::wstring AfxGetAppName();
// Runs the application object; the exit code of the program (1 when there is no application object).
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// From here on, DLLs load from the system folder only, never from the program's folder, where
// a user's downloads may have planted one. Call it first thing in wWinMain.
void AfxLoadLibrariesFromSystemFolderOnly();
// Loads a DLL of the system folder by its name (side-by-side versions a manifest asks for still
// apply); null when it cannot be loaded.
HMODULE AfxLoadSystemLibrary(const wchar_t* name);
// A function of a system DLL that the program loads only when it needs it; null when either is
// missing. Loaded at start-up, the common controls alone cost Wine some 50 ms of every run.
template <typename Function>
Function AfxSystemFunction(const wchar_t* library, const char* name) {
  HMODULE module = AfxLoadSystemLibrary(library);
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// Splits a command line as CommandLineToArgvW does.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
