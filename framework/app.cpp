// The application object: start-up through AfxWinMain, caption, command line and exit code.
#include "app.h"

#include <shellapi.h>

#include "exception.h"

namespace {

CWinApp* theApp = nullptr;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// "C:\x\cfgunpack.dll" -> "cfgunpack": the default title of the classic framework.
std::wstring BaseNameWithoutExtension(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/:");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

CWinApp::CWinApp(const wchar_t* appName)
    : appName_(appName != nullptr ? appName : BaseNameWithoutExtension(ModulePath())),
      instance_(::GetModuleHandleW(nullptr)) {
  theApp = this;
}

CWinApp::~CWinApp() {
  if (theApp == this) theApp = nullptr;
}

// The common controls are loaded by the first window that holds one (see CDialog): a run that
// shows none, a silent import, never loads them.
bool CWinApp::InitInstance() { return true; }

int CWinApp::Run() {
  // Nothing may escape into the C runtime: an unhandled exception there is a crash.
  try {
    InitInstance();
  } catch (CException* e) {
    e->Delete();
    return 1;
  } catch (...) {
    return 1;
  }
  // No main window outlives start-up, so the program ends here.
  return exitCode_;
}

std::vector<std::wstring> CWinApp::GetArguments() const { return SplitCommandLine(::GetCommandLineW()); }

CWinApp* AfxGetApp() { return theApp; }

std::wstring AfxGetAppName() {
  if (theApp != nullptr) return theApp->GetAppName();
  return BaseNameWithoutExtension(ModulePath());
}

int AfxWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  if (theApp == nullptr) return 1;
  return theApp->Run();
}

void AfxLoadLibrariesFromSystemFolderOnly() {
  // Looked up at run time: older systems lack the function.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto set = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                          reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                    : nullptr;
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE AfxLoadSystemLibrary(const wchar_t* name) {
  return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(commandLine.c_str(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  return args;
}
