// Where the installed application keeps its settings, and which versions are installed.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scannermodel.h"

// Well-known folders (created when missing), each ending with a backslash; empty when unavailable.
std::wstring GetCommonDocumentsFolder();
std::wstring GetCommonAppDataFolder();
std::wstring GetWindowsFolder();
std::wstring GetPersonalFolder();
std::wstring GetLocalAppDataFolder();

std::wstring GetSharedSettingsFolder(const ScannerModelRow& row);
std::wstring GetSharedConfigPath(const ScannerModelRow& row);
// First two numbers of the product version of "RUZOZI.exe" beside this program.
bool GetApplicationVersion(int& major, int& minor);
std::wstring GetSettingsFolder(const ScannerModelRow& row);
int32_t GetInstalledVersion(const ScannerModelRow& row);

// The installed settings version as GetInstalledVersion finds it, telling a file that is not
// there (no settings installed: -1) from one that is there but cannot be read (held by another
// program, say), which leaves the version unknown.
struct InstalledVersion {
  int32_t version = -1;     // -1: none found
  std::wstring unreadable;  // the first file that is there but could not be read; empty when none
  unsigned long error = 0;  // the platform's reason for it
  bool Readable() const { return unreadable.empty(); }
};
InstalledVersion FindInstalledVersion(const ScannerModelRow& row);

// The same three for a program that lies in programFolder (ends with a backslash):
// "TPX.ini" and "RUZOZI.exe" are looked for there and nowhere else.
bool GetApplicationVersion(const std::wstring& programFolder, int& major, int& minor);
std::wstring GetSettingsFolder(const ScannerModelRow& row, const std::wstring& programFolder);
int32_t GetInstalledVersion(const ScannerModelRow& row, const std::wstring& programFolder);
InstalledVersion FindInstalledVersion(const ScannerModelRow& row, const std::wstring& programFolder);
// The same as the files would read after a change that is not made: `readAs` gives for each path
// the file to read instead (the path itself when nothing would change it; empty: it would be gone).
using ReadPlace = std::function<std::wstring(const std::wstring& path)>;
InstalledVersion FindInstalledVersion(const ScannerModelRow& row, const ReadPlace& readAs);

// Whether a "Shared" value of the shared "Config.dat" means that all users share one settings folder.
bool IsSharedSetting(const std::wstring& value);

// Major and minor of a product version text such as "1.6.0.0" (0 for a part without a number).
void ParseApplicationVersion(const std::wstring& productVersion, int& major, int& minor);

// Everything the settings folder depends on, as GetSettingsFolder gathers it from the machine.
struct SettingsFolderInputs {
  std::wstring shared;      // "Shared" of the shared "Config.dat"; empty when missing
  bool hasVersion = false;  // the configuration program's version could be read
  int major = 0;
  int minor = 0;
  std::wstring commonDocumentsFolder;
  std::wstring personalFolder;
  std::wstring localAppDataFolder;
  std::optional<std::wstring> onepressDir;  // "TPX.ini" values, when the keys are present
  std::optional<std::wstring> settingsDir;
};
std::wstring DecideSettingsFolder(const ScannerModelRow& row, const SettingsFolderInputs& inputs);

// Exported by both programs at ordinals 1 to 5 for other programs; nothing here calls them.
extern "C" {
int GetItemID_APPDATA(void);
int GetItemID_DESKTOPDIRECTORY(void);
int GetItemID_LOCAL_APPDATA(void);
int GetItemID_PERSONAL(void);
int GetItemID_PROFILE(void);
}
