// The running program's own version, as its version resource gives it.
#pragma once
#include <string>

// "1.0.0.0" from the file version of this program's version resource; empty without one.
std::wstring ProgramVersionText();
