// Parses the switches of a command-line export into the dialog's options.
#include "commandline.h"

#include "switches.h"
#include "text.h"

namespace {

// Plain decimal digits only, small enough that no overflow can happen.
bool ParseNumber(const std::wstring& digits, int& number) {
  // At most four digits, so the largest value is 9999 and cannot overflow an int. An empty string,
  // a sign, or a space fails; callers trim first.
  if (digits.empty() || digits.size() > 4) return false;
  number = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + (c - L'0');
  }
  return true;
}

// "3;7" or "3,7"; empty elements (a trailing separator) are skipped.
bool ParseButtonList(const std::wstring& list, std::vector<int>& numbers) {
  std::wstring part;
  // The loop runs one step past the end so the last element is flushed without a trailing
  // separator. For "3;7", 3 is pushed at i = 1 and 7 at i = 3. "3;;7" skips the empty middle.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == L';' || list[i] == L',') {
      // Trimming lets "3; 7" parse; an element of only spaces counts as empty.
      part = text::Trim(part);
      if (!part.empty()) {
        int n = 0;
        // One bad element fails the whole list, though numbers already pushed stay in the vector.
        if (!ParseNumber(part, n)) return false;
        numbers.push_back(n);
      }
      part.clear();
    } else {
      part += list[i];
    }
  }
  return true;
}

bool Fail(std::wstring& error, const std::wstring& reason) {
  error = reason;
  return false;
}

}  // namespace

bool ParseExportArguments(const std::vector<std::wstring>& arguments, ExportRequest& request,
                          std::wstring& error) {
  // Resets the request, so a reused object starts from the defaults.
  request = ExportRequest();
  std::vector<std::wstring> seen;
  // Tracks switch groups rather than names. /allow and /deny share "access", and /shared and
  // /peruser share "maintain", so any second switch of a group is refused.
  auto once = [&](const std::wstring& group) {
    for (const auto& s : seen)
      if (s == group) return false;
    seen.push_back(group);
    return true;
  };
  bool hasOut = false;
  for (const auto& argument : arguments) {
    const cmdline::Switch option = cmdline::SplitSwitch(argument);
    // Switches begin with a slash only, as in the usage text.
    if (option.lead != L'/') return Fail(error, L"Unexpected argument: " + argument);
    const std::wstring& value = option.value;
    // Matches only when the switch carries a value. A bare "/out" or "/buttons" falls through to
    // "Unknown switch".
    auto valued = [&](const wchar_t* n) { return option.Is(n) && option.hasValue; };
    std::wstring log;

    // /? is not tracked by once and may repeat. The other switches are still checked after it.
    if (option.IsFlag(L"?")) {
      request.help = true;
    } else if (valued(L"out")) {
      if (!once(L"out")) return Fail(error, L"/out is given twice.");
      if (text::Trim(value).empty()) return Fail(error, L"/out needs a file name.");
      request.outputPath = text::Trim(value);
      hasOut = true;
    } else if (option.IsFlag(L"dat")) {
      if (!once(L"dat")) return Fail(error, L"/dat is given twice.");
      request.plain = true;
    } else if (valued(L"buttons")) {
      if (!once(L"buttons")) return Fail(error, L"/buttons is given twice.");
      // ParseNumber accepts "0", so 0 is refused here. MakeButtonOptions reads 0 as "not given".
      if (!ParseNumber(text::Trim(value), request.buttons) || request.buttons < 1)
        return Fail(error, L"/buttons needs a number of buttons.");
    } else if (option.Is(L"allow") || option.IsFlag(L"deny")) {
      if (!once(L"access")) return Fail(error, L"Give only one of /allow and /deny, once.");
      request.access = option.Is(L"allow") ? ExportRequest::Access::Allow : ExportRequest::Access::Deny;
      // A bare /allow leaves restricted empty. A value after /deny is never parsed.
      if (option.hasValue && !ParseButtonList(value, request.restricted))
        return Fail(error, L"/allow needs button numbers separated by ; or , (for example /allow:3;7).");
    } else if (option.IsFlag(L"shared") || option.IsFlag(L"peruser")) {
      if (!once(L"maintain")) return Fail(error, L"Give only one of /shared and /peruser, once.");
      request.maintain = option.Is(L"shared") ? ExportRequest::Maintain::Shared : ExportRequest::Maintain::PerUser;
    } else if (valued(L"flyby")) {
      if (!once(L"flyby")) return Fail(error, L"/flyby is given twice.");
      // The value is compared case-insensitively, so "/flyby:SHOW" is accepted.
      if (text::EqualNoCase(value, L"show"))
        request.flyBy = ExportRequest::FlyBy::Show;
      else if (text::EqualNoCase(value, L"suppress"))
        request.flyBy = ExportRequest::FlyBy::Suppress;
      else
        return Fail(error, L"/flyby takes show or suppress.");
    } else if (option.IsFlag(L"namingonly")) {
      if (!once(L"namingonly")) return Fail(error, L"/namingonly is given twice.");
      request.fileNamingOnly = true;
    } else if (option.IsFlag(L"current")) {
      if (!once(L"current")) return Fail(error, L"/current is given twice.");
      request.useMySettings = true;
    } else if (cmdline::IsLogSwitch(option, log)) {
      // The log itself is found before the switches are judged (FindLogPath), so that it
      // records their refusal.
      if (!once(L"log")) return Fail(error, L"/log is given twice.");
      // Here the log switch is only checked for repeats and a missing name; the path itself is
      // taken by FindLogPath.
      if (log.empty()) return Fail(error, L"/log needs a file name: /log:<file>.");
    } else {
      return Fail(error, L"Unknown switch: " + argument);
    }
  }
  // With /? the missing /out is not an error, so "/?" alone succeeds.
  if (request.help) return true;
  if (!hasOut) return Fail(error, L"The package file is missing: give /out:<file>.");
  return true;
}

std::wstring FindSwitchValue(const std::vector<std::wstring>& arguments, const wchar_t* switchName) {
  for (const auto& argument : arguments) {
    const cmdline::Switch option = cmdline::SplitSwitch(argument);
    // Returns the first occurrence with a non-empty trimmed value. It is used before the switches
    // are judged, so repeats are not refused here.
    if (option.Is(switchName) && !text::Trim(option.value).empty()) return text::Trim(option.value);
  }
  return std::wstring();
}

bool HasSwitch(const std::vector<std::wstring>& arguments, const wchar_t* switchName) {
  for (const auto& argument : arguments)
    if (cmdline::SplitSwitch(argument).IsFlag(switchName)) return true;
  return false;
}

std::wstring FindLogPath(const std::vector<std::wstring>& arguments) {
  for (const auto& argument : arguments) {
    std::wstring log;
    // Takes the first log switch with a name, even when the other switches will later be refused.
    if (cmdline::IsLogSwitch(cmdline::SplitSwitch(argument), log) && !log.empty()) return log;
  }
  return std::wstring();
}

bool MakeButtonOptions(const ExportRequest& request, int buttonCount, ButtonOptions& options,
                       std::wstring& error) {
  // Starts from the dialog's defaults: every button up to buttonCount enabled and allowed.
  options = DefaultButtonOptions(buttonCount);
  options.selfRunning = !request.plain;
  if (request.buttons != 0) {
    // The limit depends on the model, so it is checked here rather than while parsing;
    // "/buttons:20" on a 9-button model fails.
    if (request.buttons > buttonCount)
      return Fail(error, text::Format(L"/buttons: this scanner has %d buttons.", buttonCount));
    options.selectedNumber = request.buttons;
  }
  if (request.access != ExportRequest::Access::Unchanged) {
    options.usersAccess = true;
    options.allowModify = request.access == ExportRequest::Access::Allow;
    // Exactly one of allowModify and denyModify ends up true.
    options.denyModify = !options.allowModify;
  }
  // Each listed number is checked against the model. Repeats only clear the same box again;
  // "/allow:3;7" on 9 buttons leaves the restricted list "3;7;".
  for (int n : request.restricted) {
    if (n < 1 || n > buttonCount)
      return Fail(error, text::Format(L"/allow: button %d does not exist; this scanner has %d buttons.", n,
                                      buttonCount));
    options.buttonAllowed[n - 1] = false;
  }
  if (request.maintain != ExportRequest::Maintain::Unchanged) {
    options.maintain = true;
    options.shared = request.maintain == ExportRequest::Maintain::Shared;
  }
  if (request.flyBy != ExportRequest::FlyBy::Unchanged) {
    options.flyBy = true;
    options.suppressProgress = request.flyBy == ExportRequest::FlyBy::Suppress;
  }
  // As in the dialog, file naming alone still carries the current settings along.
  options.fileNamingOnly = request.fileNamingOnly;
  // fileNamingOnly forces useMySettings on, so the current settings are packed with it.
  options.useMySettings = request.useMySettings || request.fileNamingOnly;
  return true;
}

std::wstring ExportUsageText() {
  // The exit status values listed match ExportExitCode: written 0, failed 1, bad arguments 2.
  return L"Usage: cfgpack.exe /out:<file> [switches]\n"
         L"Writes a settings package without showing the dialog.\n"
         L"\n"
         L"  /out:<file>        the package to write (.exe, or .dat with /dat); required\n"
         L"  /dat               a plain data file instead of a self-running file\n"
         L"  /buttons:<n>       number of buttons to enable (default: all)\n"
         L"  /allow[:<list>]    users may modify button settings, except the buttons\n"
         L"                     listed, separated by ; or , (for example /allow:3;7)\n"
         L"  /deny              users may not modify button settings\n"
         L"  /shared            all users share the same settings\n"
         L"  /peruser           each user has their own settings\n"
         L"  /flyby:show        display Fly-By progress messages\n"
         L"  /flyby:suppress    suppress Fly-By progress messages\n"
         L"  /namingonly        display only file naming (includes /current)\n"
         L"  /current           use my current button settings as the default for users\n"
         L"  /log:<file>        append what the export does, step by step, to this file\n"
         L"  /?                 this text\n"
         L"\n"
         L"Exit status: 0 written, 1 failed, 2 bad arguments. cmd.exe does not wait for this\n"
         L"program: use start /wait cfgpack.exe ... to see the status in ERRORLEVEL.\n";
}
