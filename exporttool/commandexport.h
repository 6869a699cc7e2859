// The export without the dialog: the switches of the command line in, the package and
// the dialog's messages on the console out.
#pragma once
#include <string>
#include <vector>

class CConsoleOutput;

enum ExportExitCode { kExportWritten = 0, kExportFailed = 1, kExportBadArguments = 2 };

// arguments: the switches, without the program name. deviceFolder: where "TPX.dat" is
// read (empty: beside the program).
int RunCommandLineExport(const std::vector<std::wstring>& arguments, CConsoleOutput& console,
                         const std::wstring& deviceFolder = std::wstring());
