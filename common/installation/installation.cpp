// Where the installed application keeps its settings, and which versions are installed.
#include "installation.h"

#include <shlobj.h>
#include <windows.h>
#include <winver.h>

#include <cwchar>
#include <map>
#include <mutex>

#include "app.h"
#include "filesystem.h"
#include "lists.h"
#include "foldertext.h"
#include "modulefolders.h"
#include "scriptfile.h"
#include "text.h"

namespace {

// A folder's place does not change while the program runs, and asking for it costs most of a
// millisecond under Wine: each one is asked for once (a failure is asked again next time).
std::wstring ShellFolder(int csidl) {
  // One mutex guards both the cache and the shell call, so two threads asking for the same folder
  // at once ask the shell only once.
  static std::mutex guard;
  static std::map<int, std::wstring> known;
  std::lock_guard<std::mutex> lock(guard);
  const auto found = known.find(csidl);
  if (found != known.end()) return found->second;
  wchar_t buffer[MAX_PATH + 1] = {};
  // CSIDL_FLAG_CREATE has the shell create the folder when it is missing. A failure returns empty
  // and caches nothing, so the next call asks again.
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return L"";
  std::wstring folder = buffer;
  NormalizeFolder(folder);
  // Only a non-empty result is cached, so a folder that normalizes to nothing is asked for again
  // on the next call.
  if (!folder.empty()) known.emplace(csidl, folder);
  return folder;
}

// Empty when the module path cannot be had: GetModuleFolder clears the folder, and a path of
// MAX_PATH characters or more counts as unobtainable.
std::wstring ProgramFolder() {
  std::wstring folder;
  GetModuleFolder(nullptr, folder);
  return folder;
}

// Files beside the program are looked for there only: when the program's own path could
// not be had, a relative name would pick up whatever lies in the current folder.
std::wstring BesideProgram(std::wstring programFolder) {
  // Taken by value, so the caller's string is left as it was; callers test the result for empty
  // before building paths from it.
  NormalizeFolder(programFolder);
  return programFolder;
}

// The version functions come from the system folder only: a self-running package is
// started from wherever it was saved, and a version.dll lying beside it must never load.
struct VersionApi {
  HMODULE module = nullptr;
  decltype(&::GetFileVersionInfoSizeW) getSize = nullptr;
  decltype(&::GetFileVersionInfoW) getInfo = nullptr;
  decltype(&::VerQueryValueW) queryValue = nullptr;

  VersionApi() = default;
  // Copying is deleted because the destructor frees the module: two copies would call FreeLibrary
  // twice on one handle.
  VersionApi(const VersionApi&) = delete;
  VersionApi& operator=(const VersionApi&) = delete;
  ~VersionApi() {
    if (module) FreeLibrary(module);
  }
};

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function) {
  // GetProcAddress gives a generic FARPROC; the cast through void* turns it into the exact pointer
  // type that decltype gave the member.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

bool LoadVersionApi(VersionApi& api) {
  api.module = AfxLoadSystemLibrary(L"version.dll");
  // The checks stop at the first missing export, leaving the later pointers null. The module is
  // still freed by the destructor.
  return api.module && Resolve(api.module, "GetFileVersionInfoSizeW", api.getSize) &&
         Resolve(api.module, "GetFileVersionInfoW", api.getInfo) &&
         Resolve(api.module, "VerQueryValueW", api.queryValue);
}

bool ReadProductVersion(const std::wstring& path, std::wstring& productVersion) {
  // Local, so version.dll is loaded and freed again on each call.
  VersionApi api;
  if (!LoadVersionApi(api)) return false;
  DWORD ignored = 0;
  const DWORD size = api.getSize(path.c_str(), &ignored);
  if (size == 0) return false;
  // Rounded up to whole wide characters plus one: a 7-byte block gives 7/2+1 = 4 characters, 8
  // bytes, which covers all 7.
  std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
  if (!api.getInfo(path.c_str(), 0, size, &block[0])) return false;
  void* value = nullptr;
  UINT length = 0;
  // Only the US English, Unicode string table (0409, 04b0) is asked. A file whose ProductVersion
  // sits under another language gives false here.
  if (!api.queryValue(&block[0], L"\\StringFileInfo\\040904b0\\ProductVersion", &value, &length) || !value)
    return false;
  const wchar_t* chars = static_cast<const wchar_t*>(value);
  // wcsnlen bounds the copy by the length the query reported, so a value without a terminator is
  // not read past, and a terminator inside it is dropped.
  productVersion.assign(chars, wcsnlen(chars, length));
  return true;
}

// Read like a "%d" field: leading blanks, an optional sign, digits up to the first non-digit.
int LeadingNumber(const CDPXStringList& parts, int index) {
  std::wstring part;
  int number = 0;
  if (parts.GetString(index, part)) swscanf(part.c_str(), L"%d", &number);
  return number;
}

std::optional<std::wstring> OptionalValue(const CDPXScriptFile& file, const wchar_t* key,
                                          const wchar_t* section) {
  std::wstring value;
  // A key that is present with an empty value gives an empty string, not nullopt, so an empty
  // override is still applied.
  if (!file.GetValue(key, value, false, section)) return std::nullopt;
  return value;
}

}  // namespace

std::wstring GetCommonDocumentsFolder() { return ShellFolder(CSIDL_COMMON_DOCUMENTS); }
std::wstring GetCommonAppDataFolder() { return ShellFolder(CSIDL_COMMON_APPDATA); }
std::wstring GetWindowsFolder() { return ShellFolder(CSIDL_WINDOWS); }
std::wstring GetPersonalFolder() { return ShellFolder(CSIDL_PERSONAL); }
std::wstring GetLocalAppDataFolder() { return ShellFolder(CSIDL_LOCAL_APPDATA); }

std::wstring GetSharedSettingsFolder(const ScannerModelRow& row) {
  // Built the same way as the shared branch of DecideSettingsFolder, for example the common
  // documents folder, then the application name, then "s120\".
  return GetCommonDocumentsFolder() + row.applicationName + L"\\" + row.modelName + L"\\";
}

std::wstring GetSharedConfigPath(const ScannerModelRow& row) {
  return GetSharedSettingsFolder(row) + L"Config.dat";
}

// Only "1" means shared. Anything else, the empty text of a missing key included, means per-user
// settings.
bool IsSharedSetting(const std::wstring& value) { return text::EqualNoCaseAZ(value, L"1"); }

void ParseApplicationVersion(const std::wstring& productVersion, int& major, int& minor) {
  CDPXStringList parts;
  parts.Tokenize(text::Trim(productVersion), L".");
  major = LeadingNumber(parts, 0);
  minor = LeadingNumber(parts, 1);
}

bool GetApplicationVersion(const std::wstring& programFolder, int& major, int& minor) {
  const std::wstring folder = BesideProgram(programFolder);
  std::wstring productVersion;
  // With no program folder, the version is not looked for at all, rather than through a relative
  // name.
  if (folder.empty() || !ReadProductVersion(folder + L"RUZOZI.exe", productVersion)) return false;
  ParseApplicationVersion(productVersion, major, minor);
  return true;
}

bool GetApplicationVersion(int& major, int& minor) {
  return GetApplicationVersion(ProgramFolder(), major, minor);
}

std::wstring DecideSettingsFolder(const ScannerModelRow& row, const SettingsFolderInputs& inputs) {
  const bool shared = IsSharedSetting(inputs.shared);
  // Version 1.0 to 1.5 of the application kept per-user settings with the documents;
  // later versions keep them in local application data.
  const bool documentsEra =
      inputs.hasVersion && inputs.major == 1 && static_cast<unsigned>(inputs.minor) <= 5;
  // Shared wins over the version. Otherwise 1.5 picks the personal folder and 1.6 picks local
  // application data. A negative minor becomes a large number through the unsigned cast and counts
  // as after 1.5.
  const std::wstring& base = shared         ? inputs.commonDocumentsFolder
                             : documentsEra ? inputs.personalFolder
                                            : inputs.localAppDataFolder;
  std::wstring applicationFolder = base + row.applicationName + L"\\" + row.modelName + L"\\";
  std::wstring settingsFolder = applicationFolder + L"Settings\\";
  // The "TPX.ini" overrides apply only to per-user settings; a shared folder always stays under
  // common documents.
  if (!shared) {
    if (inputs.onepressDir) applicationFolder = *inputs.onepressDir;
    if (inputs.settingsDir) settingsFolder = *inputs.settingsDir;
  }
  // Both variables are set after the overrides, so the expanded settings folder may refer to
  // either folder through them.
  CPathVariables variables;
  variables.SetVariable(L"OnepressDir", applicationFolder);
  variables.SetVariable(L"SettingsDir", settingsFolder);
  return variables.Expand(settingsFolder);
}

namespace {

// Loads a settings file; one that is there but cannot be loaded is noted as the first file the
// version could not be read from.
bool LoadNoting(CDPXScriptFile& file, const std::wstring& wanted, InstalledVersion* found, const ReadPlace* readAs) {
  // readAs maps the path to the file that would be read. An empty mapping means the file would be
  // gone and counts as not found, with nothing noted.
  const std::wstring path = readAs && *readAs ? (*readAs)(wanted) : wanted;
  if (path.empty()) return false;
  if (file.LoadFile(path.c_str())) return true;
  // Read straight after the failed load, before KindOf can change the thread's last error.
  DWORD error = GetLastError();
  // Only the first such file is kept. A missing file is never noted, because missing only means
  // nothing is installed.
  if (found && found->unreadable.empty() && fs::KindOf(path) != fs::Kind::Missing) {
    found->unreadable = path;
    // Opened but not understood: the platform has no reason of its own.
    found->error = error == ERROR_SUCCESS ? ERROR_INVALID_DATA : error;
  }
  return false;
}

std::wstring SettingsFolderNoting(const ScannerModelRow& row, const std::wstring& programFolder,
                                  InstalledVersion* found, const ReadPlace* readAs = nullptr) {
  SettingsFolderInputs inputs;
  CDPXScriptFile config;
  // When Config.dat cannot be loaded, shared stays empty, and the folder is decided as per-user.
  if (LoadNoting(config, GetSharedConfigPath(row), found, readAs))
    config.GetValue(L"Shared", inputs.shared, false, L"Button Settings");
  // When the version cannot be read, major and minor stay 0 and hasVersion is false, so the
  // documents era does not apply.
  inputs.hasVersion = GetApplicationVersion(programFolder, inputs.major, inputs.minor);
  inputs.commonDocumentsFolder = GetCommonDocumentsFolder();
  inputs.personalFolder = GetPersonalFolder();
  inputs.localAppDataFolder = GetLocalAppDataFolder();
  // A shared installation ignores "TPX.ini" altogether.
  const std::wstring folder = BesideProgram(programFolder);
  if (!IsSharedSetting(inputs.shared) && !folder.empty()) {
    CDPXScriptFile ini;
    // "TPX.ini" is read directly: not through readAs, and without noting a failure to load it.
    if (ini.LoadFile((folder + L"TPX.ini").c_str())) {
      inputs.onepressDir = OptionalValue(ini, L"OnepressDir", L"Environment");
      inputs.settingsDir = OptionalValue(ini, L"SettingsDir", L"Environment");
    }
  }
  return DecideSettingsFolder(row, inputs);
}

}  // namespace

std::wstring GetSettingsFolder(const ScannerModelRow& row, const std::wstring& programFolder) {
  return SettingsFolderNoting(row, programFolder, nullptr);
}

std::wstring GetSettingsFolder(const ScannerModelRow& row) { return GetSettingsFolder(row, ProgramFolder()); }

static InstalledVersion FindInstalledVersionAs(const ScannerModelRow& row, const std::wstring& programFolder,
                                               const ReadPlace* readAs) {
  InstalledVersion found;
  const std::wstring settingsFolder = SettingsFolderNoting(row, programFolder, &found, readAs);
  std::wstring commandFolder;
  CDPXScriptFile commands;
  if (LoadNoting(commands, settingsFolder + L"commands.info", &found, readAs)) {
    // The first of buttons 1 to 20 with an entry in section "BCD" names the command folder. With
    // none, the folder stays empty and "\command.info" is looked for directly below the settings
    // folder.
    for (int button = 1; button <= 20; ++button) {
      if (commands.GetValue(std::to_wstring(button), commandFolder, false, L"BCD")) break;
    }
  }
  CDPXScriptFile command;
  // A missing or unreadable command file leaves the version at -1; an unreadable one has been
  // noted in found.
  if (!LoadNoting(command, settingsFolder + commandFolder + L"\\command.info", &found, readAs)) return found;
  int version = 0;
  // A loaded file without a readable "Version" key leaves 0, so the version becomes 0, not -1.
  command.GetInt(L"Version", version, false, L"General");
  found.version = version;
  return found;
}

InstalledVersion FindInstalledVersion(const ScannerModelRow& row, const std::wstring& programFolder) {
  return FindInstalledVersionAs(row, programFolder, nullptr);
}

InstalledVersion FindInstalledVersion(const ScannerModelRow& row, const ReadPlace& readAs) {
  return FindInstalledVersionAs(row, ProgramFolder(), &readAs);
}

InstalledVersion FindInstalledVersion(const ScannerModelRow& row) {
  return FindInstalledVersion(row, ProgramFolder());
}

int32_t GetInstalledVersion(const ScannerModelRow& row, const std::wstring& programFolder) {
  return FindInstalledVersion(row, programFolder).version;
}

int32_t GetInstalledVersion(const ScannerModelRow& row) { return GetInstalledVersion(row, ProgramFolder()); }

extern "C" {
// These return the CSIDL numbers themselves, not folder paths.
int GetItemID_APPDATA(void) { return CSIDL_APPDATA; }
int GetItemID_DESKTOPDIRECTORY(void) { return CSIDL_DESKTOPDIRECTORY; }
int GetItemID_LOCAL_APPDATA(void) { return CSIDL_LOCAL_APPDATA; }
int GetItemID_PERSONAL(void) { return CSIDL_PERSONAL; }
int GetItemID_PROFILE(void) { return CSIDL_PROFILE; }
}
