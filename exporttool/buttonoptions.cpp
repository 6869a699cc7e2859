// Turns the export's button options into the values of the configuration record.
#include "buttonoptions.h"

#include "scriptfile.h"
#include "text.h"

namespace {
const wchar_t kButtonSettings[] = L"Button Settings";
const wchar_t kButtons[] = L"Buttons";
const wchar_t kMenu[] = L"Menu";
const wchar_t kFlybyMode[] = L"Flyby Mode";

// The configuration stores a boolean as the text "1" or "0".
const wchar_t* Flag(bool on) { return on ? L"1" : L"0"; }

// Builds "n;" for every button from 1 to buttonCount, which is what RestrictedButtonList returns
// when every box is unchecked; for 9 buttons: "1;2;3;4;5;6;7;8;9;".
std::wstring FullRestrictedList(int buttonCount) {
  std::wstring list;
  for (int n = 1; n <= buttonCount; ++n) list += text::Format(L"%d;", n);
  return list;
}
}  // namespace

ButtonOptions DefaultButtonOptions(int buttonCount) {
  ButtonOptions options;
  options.buttonCount = buttonCount;
  options.selectedNumber = buttonCount;
  // Boxes above buttonCount start unchecked, but RestrictedButtonList stops at buttonCount, so
  // they never show up as restricted.
  for (int n = 1; n <= kMaxButtons; ++n) options.buttonAllowed[n - 1] = n <= buttonCount;
  return options;
}

int ButtonCountForModel(const std::wstring& modelName) {
  return text::Contains(modelName, L"t40") || text::Contains(modelName, L"t50") ? 20 : 9;
}

bool AllUsersShare(const ButtonOptions& options) { return options.maintain && options.shared; }

std::wstring RestrictedButtonList(const ButtonOptions& options) {
  std::wstring list;
  // Bounded by kMaxButtons as well, so a buttonCount above 20 cannot index past buttonAllowed.
  for (int n = 1; n <= options.buttonCount && n <= kMaxButtons; ++n)
    if (!options.buttonAllowed[n - 1]) list += text::Format(L"%d;", n);
  return list;
}

std::vector<ConfigurationSetting> BuildButtonConfiguration(const ButtonOptions& options) {
  std::vector<ConfigurationSetting> settings;
  settings.push_back({kButtons, L"Number", text::Format(L"%d", options.selectedNumber)});
  if (options.usersAccess) {
    if (options.allowModify) {
      // HideConfig is first set to "0" and may be overwritten by a later entry. If every button is
      // restricted (9 buttons, all unchecked, list equals "1;...;9;"), the menu is hidden with "1"
      // and no "Restricted Button" list is written.
      settings.push_back({kMenu, L"HideConfig", L"0"});
      std::wstring list = RestrictedButtonList(options);
      if (text::EqualNoCase(list, FullRestrictedList(options.buttonCount)))
        settings.push_back({kMenu, L"HideConfig", L"1"});
      else
        settings.push_back({kButtonSettings, L"Restricted Button", list});
    }
    // Comes after the allow branch, so if both flags are set the later "1" wins.
    if (options.denyModify) settings.push_back({kMenu, L"HideConfig", L"1"});
  }
  settings.push_back({kMenu, L"DisplayFileNamingOnly", Flag(options.fileNamingOnly)});
  if (options.flyBy) settings.push_back({kFlybyMode, L"Silent", Flag(options.suppressProgress)});
  if (options.useMySettings) settings.push_back({kButtonSettings, L"ID", L""});
  return settings;
}

bool ApplyConfiguration(CDPXScriptFile& file, const std::vector<ConfigurationSetting>& settings) {
  // Stops at the first value that cannot be set; values set before it stay in the file.
  for (const auto& setting : settings)
    if (!file.SetValue(setting.key, setting.value, false, setting.section)) return false;
  return true;
}
