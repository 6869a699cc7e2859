// Where the installed application keeps its settings, and which versions are installed.
#pragma once
#include <cstdint>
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

// Exported by both programs at ordinals 1 to 5 for other programs; nothing here calls them.
extern "C" {
int GetItemID_APPDATA(void);
int GetItemID_DESKTOPDIRECTORY(void);
int GetItemID_LOCAL_APPDATA(void);
int GetItemID_PERSONAL(void);
int GetItemID_PROFILE(void);
}
