// Output of the automation helper: one escaped record per line, UTF-8, so a host script can parse it.
#pragma once
#include <string>
#include <vector>

// Backslash, tab, CR and LF as \\, \t, \r and \n: a field never spans lines or columns.
std::wstring Escape(const std::wstring& text);
// Writes the fields joined by tabs and a line end to standard output.
void PrintRecord(const std::vector<std::wstring>& fields);
// Writes a line to standard error, unescaped.
void PrintError(const std::wstring& line);
