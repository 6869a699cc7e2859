// Fresh random identifiers in their text form.
#pragma once
#include <string>

// A new random UUID as 36 lower-case hexadecimal digits and dashes, no braces;
// empty when the platform cannot make one.
std::wstring NewUuidText();
