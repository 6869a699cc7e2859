// Lays out an installation of the button application for one scanner model in the current
// Wine prefix: shared configuration, files beside the program, button settings, profiles.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "scannermodel.h"

namespace testsupport {

enum class SharedSetting { NoConfigFile, KeyAbsent, Yes, No };

struct ConfigValue {
  std::wstring section;
  std::wstring key;
  std::wstring value;
};

struct CommandSpec {
  std::wstring bcdKey;    // its key in section "BCD" of "commands.info": "1" to "20"
  std::wstring folder;    // below the settings folder
  int version = 3;        // "Version" of section "General" of its "command.info"
  std::wstring location;  // "Location" of section "Destination"; none written when empty
};

struct ProfileSpec {
  std::wstring id;  // base name
  std::wstring displayName;
  bool listed = true;  // named in the order file
};

struct FileSpec {
  std::wstring relativePath;
  std::string bytes;
};

struct InstallationSpec {
  ScannerModelRow row;
  // Where "TPX.ini", "TPX.dat" and "RUZOZI.exe" go. Empty: none of them is written, and the
  // settings are put where the running program itself (the test) finds them.
  std::wstring programFolder;
  std::wstring applicationVersion = L"1.6.0.0";  // of the "RUZOZI.exe" stand-in; empty: no stand-in
  SharedSetting shared = SharedSetting::KeyAbsent;
  std::vector<ConfigValue> configValues;    // further values of the shared "Config.dat"
  bool writeTpxIni = false;                 // "TPX.ini" with the two values below, when present
  std::optional<std::wstring> onepressDir;  // "OnepressDir" of section "Environment"
  std::optional<std::wstring> settingsDir;  // "SettingsDir" of section "Environment"
  bool writeTpxDat = true;                  // "TPX.dat" naming the model's device type
  std::wstring deviceGuid;                  // for "TPX.dat"; empty: the first GUID of the model's row
  bool writeCommandsInfo = true;
  std::vector<CommandSpec> commands;    // command folders, in "commands.info" order
  std::vector<FileSpec> settingsFiles;  // further files below the settings folder
  std::vector<ProfileSpec> profiles;    // in the model's profile layout
  bool writeOrderFile = true;
  std::vector<FileSpec> profileFiles;  // further files below the profile folder
};

struct Installation {
  std::wstring programFolder;         // as given, with a trailing backslash; may be empty
  std::wstring sharedSettingsFolder;  // common documents + application + model
  std::wstring sharedConfigPath;      // ... + "Config.dat"
  std::wstring settingsFolder;        // where the installation's settings folder is found
  std::wstring profileFolder;         // common application data + driver folder + "profiles\"
  std::wstring orderFilePath;         // "profileorder.xml" or "ui\profileorder.xml" in it
};

// A typical installation of the model: two command folders (version 3), three profiles in
// the order file, a few other settings files, the stand-in at 1.6, not shared.
InstallationSpec TypicalInstallation(const ScannerModelRow& row, const std::wstring& programFolder);

// Writes the installation; throws std::runtime_error on failure.
Installation LayOutInstallation(const InstallationSpec& spec);

// The texts the fixture writes, for tests that compare against them.
std::string ScriptFileBytes(const std::vector<ConfigValue>& values);  // UTF-8 with mark, CR LF
std::wstring ProfileDescriptionXml(const std::wstring& displayName);  // an ".xml" companion, machine folders
std::wstring NewerProfileXml(const std::wstring& displayName);
std::wstring OrderFileText(const std::vector<std::wstring>& ids);  // LF, no line end after the last line
// The first device-type GUID of the table that names the row's model key.
std::wstring GuidOfModel(const std::wstring& modelKey);

}  // namespace testsupport
