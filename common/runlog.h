// The run's log: what a program did, step by step, appended to a file an administrator
// reads afterwards. Writing it never changes the outcome of the run: every call here
// quietly does nothing when no log is open or the file cannot be written.
#pragma once
#include <string>

namespace runlog {

// Opens (creating the file and its folders when missing) the log for appending. False
// when it cannot be opened; the run goes on without a log then.
bool Open(const std::wstring& path);
void Close();
bool IsOpen();
const std::wstring& Path();  // empty when no log is open

// One line: local time stamp, a tab, the text (UTF-8, CR LF).
void Line(const std::wstring& text);
// A line for a step the platform refused: the text, a colon, the platform's text for `error`.
void Refused(const std::wstring& text, unsigned long error);

// The text of a log line on plain values (the time stamp as "YYYY-MM-DD hh:mm:ss.mmm").
std::wstring FormatLine(int year, int month, int day, int hour, int minute, int second, int millisecond,
                        const std::wstring& text);

}  // namespace runlog
