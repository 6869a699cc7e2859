// The first and last lines of an import's log: where and when it ran, and how it ended.
#include "runlines.h"

#include <gtest/gtest.h>

#include "text.h"

// The cases cover zero, whole hours on either side of UTC, and half hours with both signs. For
// example, -570 gives "-09:30": the sign covers the whole offset, and hours and minutes are each
// printed as two digits without a sign.
TEST(RunLines, TheOffsetFromUtcIsSignedHoursAndMinutes) {
  const std::pair<int, const wchar_t*> cases[] = {
      {0, L"+00:00"},   {60, L"+01:00"},   {-300, L"-05:00"},
      {330, L"+05:30"}, {-570, L"-09:30"}, {840, L"+14:00"},
  };
  // Streaming the minutes names the failing case in the gtest message, since the expected text
  // alone would not show which input produced it.
  for (const auto& [minutes, text] : cases) EXPECT_EQ(text, UtcOffsetText(minutes)) << minutes;
}

TEST(RunLines, TheContextSaysWhoWhereAndWhenOrWhyNot) {
  RunContext context;
  context.computer = L"PC-0042";
  context.account = L"CORP\\deploy";
  context.elevated = true;
  // The comma expressions set three fields per statement. Each single-digit month, day, hour,
  // minute and second checks the zero padding of the "Started" line.
  context.localTime.wYear = 2026, context.localTime.wMonth = 12, context.localTime.wDay = 3;
  context.localTime.wHour = 7, context.localTime.wMinute = 4, context.localTime.wSecond = 9;
  // An offset of -300 ends the Started line as "UTC-05:00", the same text UtcOffsetText gives
  // above, with "UTC" before it.
  context.utcOffsetMinutes = -300;
  EXPECT_EQ((std::vector<std::wstring>{L"Computer: PC-0042", L"Account: CORP\\deploy (elevated)",
                                       L"Started: 2026-12-03 07:04:09 UTC-05:00"}),
            RunContextLines(context));
  // Only the account line depends on elevation, so only element 1 is compared.
  context.elevated = false;
  EXPECT_EQ(L"Account: CORP\\deploy (not elevated)", RunContextLines(context)[1]);
  // Each field that could not be found is cleared and given its error code. Its line then reads
  // "unknown: " followed by the system message for that code.
  context.computer.clear();
  context.computerError = ERROR_ACCESS_DENIED;
  context.account.clear();
  context.accountError = ERROR_NONE_MAPPED;
  // With the optional elevation empty, "(elevation unknown)" follows the unknown account instead
  // of "(elevated)" or "(not elevated)".
  context.elevated.reset();
  const std::vector<std::wstring> unknown = RunContextLines(context);
  EXPECT_EQ(L"Computer: unknown: " + text::SystemMessage(ERROR_ACCESS_DENIED), unknown[0]);
  EXPECT_EQ(L"Account: unknown: " + text::SystemMessage(ERROR_NONE_MAPPED) + L" (elevation unknown)",
            unknown[1]);
}

TEST(RunLines, TheSummaryGivesOutcomeStatusDurationAndCounts) {
  ImportCounts counted;
  counted.entriesHandled = 6;
  counted.written = 4, counted.unchanged = 2, counted.removed = 1, counted.putBack = 0;
  EXPECT_EQ(
      L"Summary: imported, exit status 0, 1.23 s; entries handled 6, written 4, unchanged 2, removed 1, put "
      L"back 0",
      SummaryLine(kImported, false, false, 1234, counted));
  ImportCounts uncounted;
  uncounted.entriesHandled = 3;
  // Counts left as nullopt print as "?", and a note is added saying they were not counted. The
  // handled count still prints as a number.
  uncounted.written = uncounted.unchanged = uncounted.removed = uncounted.putBack = std::nullopt;
  // With the third argument true, kImportFailed's status 1 is reported as 1603, and both numbers
  // are named.
  EXPECT_EQ(
      L"Summary: the import failed; everything it had changed was put back, exit status 1603 (/msicodes, "
      L"status 1), 0.05 s; entries handled 3, written ?, unchanged ?, removed ?, put back ? (? not counted "
      L"by "
      L"this version)",
      SummaryLine(kImportFailed, false, true, 50, uncounted));
  // A default ImportCounts ends the line with "nothing was changed" instead of counts. With the
  // second argument true, the outcome is worded as what an import would do.
  EXPECT_EQ(
      L"Summary: an import would refuse the package: the installed settings are newer than the package's, "
      L"exit "
      L"status 6, 12.00 s; nothing was changed",
      SummaryLine(kImportNewerInstalled, true, false, 12000, ImportCounts()));
  // OutcomeLine gives only the outcome part, headed "Outcome:", with no duration or counts. Status
  // 8 becomes 1642 under /msicodes.
  EXPECT_EQ(
      L"Outcome: not applicable: this PC has no installed settings of the package's model (/ifinstalled), "
      L"exit "
      L"status 1642 (/msicodes, status 8)",
      OutcomeLine(kImportNotApplicable, false, true));
}
