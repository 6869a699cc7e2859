// Changes to the text of a profile order file. The file is never parsed as XML:
// the driver writes it one "<id>" line per profile, and it is edited as text.
#pragma once
#include <string>

namespace profileorder {

// Adds the identifier line before the closing tag (at the very start when there is
// none). False, and the text unchanged, when the identifier occurs anywhere already.
bool AddId(std::wstring& text, const std::wstring& id);

}  // namespace profileorder
