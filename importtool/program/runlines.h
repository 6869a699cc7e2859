// The first and the last lines of an import's log: who ran it, on which computer, when, and
// how it ended.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "importdecision.h"
#include "runcontext.h"

// "Computer: ...", "Account: ... (elevated)", "Started: <local time> UTC+hh:mm".
std::vector<std::wstring> RunContextLines(const RunContext& context);
// "+01:00", "-05:30", "+00:00".
std::wstring UtcOffsetText(int minutes);

// What an import did to the disk, for the summary. The program counts the entries it went
// through (the progress hook); the other counts are filled by whoever can tell them, and stay
// unknown until then. A run that changed nothing knows them all: zero.
struct ImportCounts {
  unsigned entriesHandled = 0;
  std::optional<unsigned> written = 0;    // files the import wrote
  std::optional<unsigned> unchanged = 0;  // files that already held their entry's bytes
  std::optional<unsigned> removed = 0;    // files and folders the import removed
  std::optional<unsigned> putBack = 0;    // changes put back after a failure
  bool alreadyCurrent = false;            // the PC held what the package makes: nothing was written
};

// "Outcome: <what happened>, exit status <n>": the outcome in a few words, and the process's exit
// status (with /msicodes, the code, and the status it stands for).
std::wstring OutcomeLine(ImportExitCode status, bool verify, bool msiCodes);
// The log's last line: outcome and exit status as above, the duration and the counts.
std::wstring SummaryLine(ImportExitCode status, bool verify, bool msiCodes, uint64_t milliseconds,
                         const ImportCounts& counts);
