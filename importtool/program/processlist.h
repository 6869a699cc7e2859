// Whether a program is running, by the file name of its executable.
#pragma once
#include <string>

// True when any process's executable file name equals `fileName` without regard to case.
bool IsProcessRunning(const std::wstring& fileName);
// The application's configuration program, which must be restarted after an import.
bool IsConfigurationProgramRunning();
