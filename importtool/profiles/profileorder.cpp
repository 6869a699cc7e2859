// Changes to the text of a profile order file.
#include "profileorder.h"

#include "text.h"

namespace profileorder {

bool AddId(std::wstring& text, const std::wstring& id) {
  // A plain substring search, tags included: the order file is never parsed.
  if (text::Contains(text, id)) return false;
  size_t position = text.find(L"</profileorder>");
  if (position == std::wstring::npos) position = 0;
  // The text goes out with every CR LF turned into LF; CR CR LF therefore reaches
  // the file as CR LF, the line end the driver writes.
  text.insert(position, L"\t<id>" + id + L"</id>\r\r\n");
  return true;
}

}  // namespace profileorder
