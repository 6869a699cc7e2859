// The run's log: what a program did, step by step, appended to a file an administrator
// reads afterwards. Writing it never changes the outcome of the run: every call here
// quietly does nothing when no log is open or the file cannot be written.
#pragma once
#include <windows.h>

#include <string>

namespace runlog {

// Opens (creating the file and its folders when missing) the log for appending. False
// (GetLastError() says why) when it cannot be opened; the run goes on without a log then.
bool Open(const std::wstring& path);
// Opens a log in a folder that other accounts can write (the machine's temporary folder), for a
// run that may be elevated: the file at `path` only when it is a file of its own (no link at it
// or on the way, no other names), created when missing; otherwise a new file beside it, made new
// (`found` then says what stood at `path`). Folders are not created. False when neither can be.
bool OpenAsItself(const std::wstring& path, std::wstring& found);
void Close();
bool IsOpen();
const std::wstring& Path();  // empty when no log is open

// One line: local time stamp, a tab, the text (UTF-8, CR LF).
void Line(const std::wstring& text);
// A line for a step the platform refused: the text, a colon, the platform's text for `error`.
// With the path of the file the step needed, a file in use also gets the programs that hold it,
// where the platform can tell ("... in use by another process (held by X (process 12))").
void Refused(const std::wstring& text, unsigned long error, const std::wstring& heldPath = std::wstring());

// A file that could not be saved: "Could not save <full path>: <the platform's reason>" for the
// error GetLastError() holds, which it keeps. Always false.
bool RefusedSaving(const std::wstring& path);

// The text of a log line on plain values (the time stamp as "YYYY-MM-DD hh:mm:ss.mmm").
std::wstring FormatLine(int year, int month, int day, int hour, int minute, int second, int millisecond,
                        const std::wstring& text);

// What opening a file at a log's place found.
struct OpenedFile {
  bool opened = false;
  unsigned long error = 0;  // why it could not be opened, or described
  bool atPath = false;      // the handle is the entry at the path, through no link on the way
  unsigned long attributes = 0;
  unsigned long links = 1;  // names the file has (hard links); 0 when the platform would not say
};
// Why that file must not take an elevated run's log; empty when it may.
std::wstring UntrustedLogReason(const OpenedFile& file);
// The name of a new log beside `path`, unique to the run: "<name>-<yyyymmdd>-<hhmmss>-<pid>.log",
// "-<attempt>" added from the second attempt on.
std::wstring LogBeside(const std::wstring& path, const SYSTEMTIME& time, unsigned long processId,
                       int attempt);

}  // namespace runlog
