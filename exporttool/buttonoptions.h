// The choices of an export, as the dialog or the command line gives them, and the
// configuration record ("config.dat") that they turn into.
#pragma once
#include <array>
#include <string>
#include <vector>

class CDPXScriptFile;

constexpr int kMaxButtons = 20;

struct ButtonOptions {
  int buttonCount = 9;     // buttons of the scanner model: 9 or 20
  int selectedNumber = 9;  // buttons to enable, 1 to buttonCount
  bool usersAccess = false;
  bool allowModify = true;
  bool denyModify = false;
  // Box n (index n - 1) checked: users may modify button n; unchecked restricts it.
  std::array<bool, kMaxButtons> buttonAllowed{};
  bool maintain = false;
  bool shared = false;  // all users share; otherwise each user has their own
  bool flyBy = false;
  bool suppressProgress = false;
  bool fileNamingOnly = false;
  bool useMySettings = false;
  bool selfRunning = true;
};

// The options as the export dialog starts for a model with that many buttons.
ButtonOptions DefaultButtonOptions(int buttonCount);

// 20 buttons for the models whose name holds "t40" or "t50" (case-sensitive), else 9.
int ButtonCountForModel(const std::wstring& modelName);

// The value of "Shared": the settings are maintained and shared by all users.
bool AllUsersShare(const ButtonOptions& options);

// "n;" for every unchecked box from 1 to buttonCount, disabled boxes included.
std::wstring RestrictedButtonList(const ButtonOptions& options);

struct ConfigurationSetting {
  std::wstring section;
  std::wstring key;
  std::wstring value;
  bool operator==(const ConfigurationSetting& other) const {
    return section == other.section && key == other.key && value == other.value;
  }
};

// The values the button options add to the configuration after "Shared", in the
// order they are set; a key may appear twice, the later value wins.
std::vector<ConfigurationSetting> BuildButtonConfiguration(const ButtonOptions& options);

// Sets every value in order; false as soon as one cannot be saved, because a
// configuration that is not on disk must not be packed.
bool ApplyConfiguration(CDPXScriptFile& file, const std::vector<ConfigurationSetting>& settings);
