// One settings-file line: classifying it and writing it back. A written line, parsed
// again, gives the same item; a header without its bracket is written as a blank line.
// Saved with others, its bytes are those of the whole line converted on its own.
#include "codepage.h"
#include "fuzz_support.h"
#include "scriptfile.h"
#include "text.h"

namespace {

bool SameItem(const CDPXScriptItem& a, const CDPXScriptItem& b) {
  return a.type == b.type && a.section == b.section && a.key == b.key && a.text == b.text;
}

// Saving writes a line part by part: the bytes must be those of the zero-ended text of the
// whole line, converted at once, and CR LF; here for the line twice over.
void CheckSavedBytes(CDPXScriptItem& item, const std::wstring& written) {
  CDPXScriptItemList list;
  list.AddTail(&item);
  list.AddTail(&item);
  std::string saved;
  FUZZ_CHECK(WriteScriptItems(list, kScriptFileEncoding, [&saved](const char* bytes, size_t size) {
    saved.append(bytes, size);
    return true;
  }));
  std::string line;
  FUZZ_CHECK(TextToMultiByte(written.c_str(), line, kCodePageUtf8));
  FUZZ_CHECK(saved == line + "\r\n" + line + "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first field is the section the line follows, the second the line.
  std::vector<std::wstring> fields = Fields(Units(data, size));
  const std::wstring section = fields[0];
  const std::wstring line = fields.size() > 1 ? fields[1] : std::wstring();

  CDPXScriptItem item;
  FUZZ_CHECK(item.SetLine(line, section));
  std::wstring written;
  item.GetLine(written);

  CDPXScriptItem again;
  again.SetLine(written, section);
  std::wstring rewritten;
  again.GetLine(rewritten);
  FUZZ_CHECK(rewritten == written);
  CheckSavedBytes(item, written);

  switch (item.type) {
    case KeyValue:
      FUZZ_CHECK(!item.key.empty() && item.key == text::Trim(std::wstring(item.key)) &&
                 item.text == text::Trim(std::wstring(item.text)));
      FUZZ_CHECK(item.key.find_first_of(L"=\"'") == std::wstring_view::npos);
      FUZZ_CHECK(item.section == section);
      FUZZ_CHECK(SameItem(item, again));
      break;
    case Other:
      FUZZ_CHECK(item.section == section);
      FUZZ_CHECK(SameItem(item, again));
      break;
    case Section:
    case Comment:
      FUZZ_CHECK(SameItem(item, again));
      break;
    case Invalid:
      FUZZ_CHECK(written.empty() && again.type == Comment && again.text.empty());
      break;
    default:
      FUZZ_CHECK(!"SetLine gave a type outside the enumeration");
  }
  FUZZ_CHECK(item.GetType() == item.type);
  return 0;
}
