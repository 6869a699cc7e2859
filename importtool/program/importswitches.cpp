// The import program's command line: the switches of a run, read from the arguments.
#include "importswitches.h"

#include "importdecision.h"
#include "switches.h"
#include "text.h"

// Turns the program's arguments into an ImportSwitches record, and holds the helpers that explain
// a run's command line: the log line for an ignored argument, the default quiet log path and the
// usage text. ParseImportArguments reads the arguments once, left to right. A refused switch only
// records its message, so the loop goes on and the later switches are still read; the caller
// decides what a non-empty error means.
const wchar_t kQuietLogName[] = L"cfgunpack.log";

namespace {

// Seconds from 0 to kMaxWaitSeconds, in decimal digits only.
bool ParseWaitSeconds(const std::wstring& value, unsigned& seconds) {
  // Digits only, so signs, inner spaces and hex are refused before std::stoul sees them; an empty
  // value is refused too.
  if (value.empty() || value.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
  const size_t first = value.find_first_not_of(L'0');
  // Leading zeros do not count toward the length, and more than five significant digits are
  // refused here, so stoul cannot overflow: "000300" has first at 3, three digits, and parses to
  // 300, while "100000" is refused at once. All zeros leave first at npos and parse to 0.
  if (first != std::wstring::npos && value.size() - first > 5) return false;
  seconds = unsigned(std::stoul(value));
  // Five digits can still pass the limit: "99999" parses but fails the 86400 check.
  return seconds <= kMaxWaitSeconds;
}

}  // namespace

ImportSwitches ParseImportArguments(const std::vector<std::wstring>& arguments) {
  ImportSwitches switches;
  // Only the first argument can make the run silent, and the loop below skips it when it did.
  switches.silent = IsSilentRun(arguments);
  bool hasLog = false, hasWait = false;
  // The first refusal is the one the run reports.
  auto refuse = [&switches](const std::wstring& why) {
    if (switches.error.empty()) switches.error = why;
  };
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (i == 1 && switches.silent) continue;
    const cmdline::Switch argument = cmdline::SplitSwitch(arguments[i]);
    std::wstring log;
    if (argument.IsFlag(L"q", true) || argument.IsFlag(L"quiet") || argument.IsFlag(L"qn")) {
      // Quiet implies silent, in any position.
      switches.quiet = switches.silent = true;
    } else if (argument.IsFlag(L"verify")) {
      switches.verify = true;
    } else if (argument.IsFlag(L"?")) {
      switches.help = true;
    } else if (argument.IsFlag(L"msicodes")) {
      switches.msiCodes = true;
    } else if (argument.IsFlag(L"ifinstalled")) {
      switches.ifInstalled = true;
    } else if (cmdline::IsLogSwitch(argument, log)) {
      // A log that goes nowhere would leave an unattended run without its record: refused,
      // like a second one, which would leave it unclear where the record went.
      if (hasLog) refuse(L"The switch /log is given twice.");
      // A repeat and an empty value each call refuse, and only the first message is kept, so
      // "/log: /log:a.txt" reports the missing file name.
      if (log.empty()) refuse(L"The switch /log needs a file name, as in /log:C:\\Logs\\import.log.");
      // Only the first /log names the file; a second one is refused and does not replace it.
      if (!hasLog) switches.logPath = log;
      hasLog = true;
    } else if (argument.Is(L"wait")) {
      if (hasWait) refuse(L"The switch /wait is given twice.");
      unsigned seconds = 0;
      // The value is trimmed first, so "/wait: 300 " counts as 300.
      if (!ParseWaitSeconds(text::Trim(argument.value), seconds))
        refuse(L"The switch /wait needs a number of seconds from 0 to 86400, as in /wait:300.");
      else if (!hasWait)
        switches.waitSeconds = seconds;
      // Set even after an invalid value, so in "/wait:x /wait:300" the second counts as given
      // twice and the wait stays at its default.
      hasWait = true;
    } else {
      // Anything else, /s past the first position too, is kept as typed, for the log.
      switches.ignored.push_back(arguments[i]);
    }
  }
  return switches;
}

std::wstring IgnoredArgumentLine(const std::wstring& argument) {
  // Only a silent switch gets the extra explanation, since it would have counted in the first
  // position.
  if (!IsSilentSwitch(argument)) return L"Ignored argument: " + argument;
  return L"Ignored argument: " + argument +
         L" (not taken as silent: as in the first version of the program, /s and -s count only as the first "
         L"argument; /q counts in any position)";
}

std::wstring QuietLogPath(const std::wstring& windowsFolder) {
  // The Windows folder must end with a backslash: "C:\Windows\" gives
  // "C:\Windows\Temp\cfgunpack.log".
  return windowsFolder + L"Temp\\" + kQuietLogName;
}

std::wstring ImportUsageText(const std::wstring& programName) {
  // kQuietLogName is spliced into the text, so the usage names the same file that QuietLogPath
  // builds.
  return L"Usage: " + programName +
         L" [/s | /q] [/log:<file>] [/verify] [/ifinstalled] [/wait:<seconds>] [/msicodes] [/?]\n"
         L"Imports the scanner-button settings this package holds.\n"
         L"\n"
         L"  /s, -s          silent: no question, no success message; failures are still shown.\n"
         L"                  Counts only as the first argument (elsewhere it is ignored, and\n"
         L"                  the log says so).\n"
         L"  /q, /quiet, /qn, -q\n"
         L"                  quiet: no window at all, also on failure; what a message would\n"
         L"                  have said goes to the log (without /log: %SystemRoot%\\Temp\\" +
         kQuietLogName +
         L").\n"
         L"                  A run without an interactive desktop (a service) is always quiet.\n"
         L"  /log:<file>     appends what the run does, step by step, to the file (UTF-8).\n"
         L"  /verify         checks the package against this PC and changes nothing; prints\n"
         L"                  the package's SHA-256 and what an import would do.\n"
         L"  /ifinstalled    imports only where settings of the package's scanner model are\n"
         L"                  installed; elsewhere ends with status 8.\n"
         L"  /wait:<seconds> how long to wait for another import to end (0 to 86400,\n"
         L"                  default 300).\n"
         L"  /msicodes       ends with the codes deployment consoles know (see below).\n"
         L"  /?              this text.\n"
         L"Every switch but /s and -s stands in any position; case does not matter.\n"
         L"Arguments the program does not know are ignored; a log names them.\n"
         L"\n"
         L"Exit status (with /msicodes):\n"
         L"  0 (0)     imported, or already current (with /verify: an import would go ahead)\n"
         L"  1 (1603)  failed; everything it had changed was put back\n"
         L"  2 (1620)  a damaged or incomplete package, or an unknown scanner model\n"
         L"  3 (1602)  the user answered No\n"
         L"  4 (1603)  failed; not everything could be put back\n"
         L"  5 (1618)  another import of these settings did not end in time\n"
         L"  6 (1638)  refused: the installed settings are newer than the package's\n"
         L"  7 (1639)  bad switches\n"
         L"  8 (1642)  not applicable: no installed settings of the model (/ifinstalled)\n"
         L"With /verify the status is the one an import would end with. cmd.exe does not\n"
         L"wait for this program: use start /wait to see the status in ERRORLEVEL.\n";
}
