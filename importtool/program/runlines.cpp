// The first and the last lines of an import's log.
#include "runlines.h"

#include "text.h"

namespace {

// An unknown count is printed as "?", a known one as its number: nothing gives "?", 0 gives "0".
std::wstring Count(const std::optional<unsigned>& count) { return count ? std::to_wstring(*count) : L"?"; }

// The process's exit status, and with /msicodes the program's own status it stands for.
std::wstring ExitText(ImportExitCode status, bool msiCodes) {
  // The process's exit number comes from ExitCodeFor. With /msicodes the program's own status is
  // added as its plain integer, so a reader sees both the number the process returned and the
  // status behind it.
  const int code = ExitCodeFor(status, msiCodes);
  return L", exit status " + std::to_wstring(code) +
         (msiCodes ? L" (/msicodes, status " + std::to_wstring(int(status)) + L")" : std::wstring());
}

}  // namespace

// The sign is taken from `minutes`, then the magnitude is split into hours and minutes. For
// example, -330 gives 330, which is 5 h 30 min, so the text is "-05:30". 60 gives "+01:00" and 0
// gives "+00:00".
std::wstring UtcOffsetText(int minutes) {
  const int magnitude = minutes < 0 ? -minutes : minutes;
  return (minutes < 0 ? L"-" : L"+") + text::Format(L"%02d:%02d", magnitude / 60, magnitude % 60);
}

std::vector<std::wstring> RunContextLines(const RunContext& context) {
  // When the name is empty, the line shows "unknown: " and the system's message for the stored
  // error, so the log still says why.
  const std::wstring computer =
      context.computer.empty() ? L"unknown: " + text::SystemMessage(context.computerError) : context.computer;
  std::wstring account =
      context.account.empty() ? L"unknown: " + text::SystemMessage(context.accountError) : context.account;
  // There are three cases: no answer, elevated and not elevated.
  account += !context.elevated   ? L" (elevation unknown)"
             : *context.elevated ? L" (elevated)"
                                 : L" (not elevated)";
  const SYSTEMTIME& t = context.localTime;
  // The local time is printed with "UTC" and then the offset right after it. A local 14:05:00 with
  // an offset of 60 reads "14:05:00 UTC+01:00".
  return {
      L"Computer: " + computer,
      L"Account: " + account,
      text::Format(L"Started: %04d-%02d-%02d %02d:%02d:%02d UTC", t.wYear, t.wMonth, t.wDay, t.wHour,
                   t.wMinute, t.wSecond) +
          UtcOffsetText(context.utcOffsetMinutes),
  };
}

std::wstring OutcomeLine(ImportExitCode status, bool verify, bool msiCodes) {
  return L"Outcome: " + OutcomeText(status, verify) + ExitText(status, msiCodes);
}

std::wstring SummaryLine(ImportExitCode status, bool verify, bool msiCodes, uint64_t milliseconds,
                         const ImportCounts& counts) {
  // "already current" replaces the outcome only for a real import. A verify run keeps its own
  // outcome text.
  const std::wstring outcome = counts.alreadyCurrent && !verify ? L"already current" : OutcomeText(status, verify);
  // The duration is whole seconds plus hundredths, cut rather than rounded: 12345 ms gives "12"
  // and 345 / 10 = 34, so "12.34 s".
  std::wstring line = L"Summary: " + outcome + ExitText(status, msiCodes) + L", " +
                      std::to_wstring(milliseconds / 1000) +
                      text::Format(L".%02d s", int(milliseconds % 1000 / 10));
  // A verify run ends here, before the counts, because it wrote nothing.
  if (verify) return line + L"; nothing was changed";
  line += L"; entries handled " + std::to_wstring(counts.entriesHandled) + L", written " +
          Count(counts.written) + L", unchanged " + Count(counts.unchanged) + L", removed " +
          Count(counts.removed) + L", put back " + Count(counts.putBack);
  // The note is added when any one of the four counts is unknown.
  if (!counts.written || !counts.unchanged || !counts.removed || !counts.putBack)
    line += L" (? not counted by this version)";
  return line;
}
