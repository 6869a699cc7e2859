// The import program's command line: the switches of a run, read from the arguments.
#include "importswitches.h"

#include "importdecision.h"
#include "text.h"

const wchar_t kQuietLogName[] = L"cfgunpack.log";

namespace {

// The size test comes first, so an argument shorter than the prefix gives false instead of being
// compared in part.
bool StartsWithNoCase(const std::wstring& s, const std::wstring& prefix) {
  return s.size() >= prefix.size() && text::EqualNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

ImportSwitches ParseImportArguments(const std::vector<std::wstring>& arguments) {
  ImportSwitches switches;
  // Read before the loop, which then skips argument 1 when it was "/s", so that it is not also
  // listed as ignored; a "/s" in any later place lands in ignored.
  switches.silent = IsSilentRun(arguments);
  bool hasLog = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (i == 1 && switches.silent) continue;
    if (text::EqualNoCase(argument, L"/q")) {
      // /q turns silent on too, so a quiet run asks nothing and shows no success.
      switches.quiet = switches.silent = true;
    } else if (text::EqualNoCase(argument, L"/verify")) {
      switches.verify = true;
    } else if (argument == L"/?") {
      switches.help = true;
    } else if (text::EqualNoCase(argument, L"/log") || StartsWithNoCase(argument, L"/log:")) {
      // A log that goes nowhere would leave an unattended run without its record: refused,
      // like a second one, which would leave it unclear where the record went.
      std::wstring path = argument.size() > 5 ? text::Trim(argument.substr(5)) : std::wstring();
      // Only the first error is kept, and logPath holds only the first /log's path; a second /log
      // still triggers the twice error.
      if (hasLog && switches.error.empty()) switches.error = L"The switch /log is given twice.";
      if (path.empty() && switches.error.empty())
        switches.error = L"The switch /log needs a file name, as in /log:C:\\Logs\\import.log.";
      if (!hasLog) switches.logPath = path;
      hasLog = true;
    } else {
      switches.ignored.push_back(argument);
    }
  }
  return switches;
}

std::wstring QuietLogPath(const std::wstring& windowsFolder) {
  return windowsFolder + L"Temp\\" + kQuietLogName;
}

std::wstring ImportUsageText(const std::wstring& programName) {
  // The exit statuses listed match the ImportExitCode values 0 to 5.
  return L"Usage: " + programName +
         L" [/s | /q] [/log:<file>] [/verify] [/?]\n"
         L"Imports the scanner-button settings this package holds.\n"
         L"\n"
         L"  /s            silent: no question, no success message; failures are still shown.\n"
         L"                Counts only as the first argument.\n"
         L"  /q            quiet: no window at all, also on failure; what a message would\n"
         L"                have said goes to the log (without /log: %SystemRoot%\\Temp\\" +
         kQuietLogName +
         L").\n"
         L"  /log:<file>   appends what the run does, step by step, to the file (UTF-8).\n"
         L"  /verify       checks the package against this PC and changes nothing.\n"
         L"  /?            this text.\n"
         L"Arguments the program does not know are ignored; a log names them.\n"
         L"\n"
         L"Exit status: 0 imported (with /verify: an import would go ahead), 1 failed and\n"
         L"everything put back, 2 refused (a damaged package, an unknown scanner model,\n"
         L"settings older than the installed ones, or bad switches), 3 the user answered\n"
         L"No, 4 failed and not everything could be put back, 5 another import of these\n"
         L"settings did not end in time. cmd.exe does not wait for this program: use\n"
         L"start /wait to see the status in ERRORLEVEL.\n";
}
