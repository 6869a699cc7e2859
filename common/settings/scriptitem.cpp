// Lines of a settings file: how one line is classified and written back, and the items
// of a whole file's lines.
#include <algorithm>

#include "scriptfile.h"
#include "text.h"

using namespace std::string_view_literals;

IMPLEMENT_DYNCREATE(CDPXScriptItem, CObject)
IMPLEMENT_DYNCREATE(CDPXScriptItemList, CDPXObList)

bool CDPXScriptItem::SetLine(const std::wstring& line, const std::wstring& currentSection) {
  line_.assign(line).append(currentSection);
  const std::wstring_view kept(line_);
  SetParts(kept.substr(0, line.size()), kept.substr(line.size()));
  return true;
}

void CDPXScriptItem::SetParts(std::wstring_view line, std::wstring_view currentSection) {
  type = Invalid;
  section = key = text = std::wstring_view();
  const wchar_t* s = line.data();
  size_t b = 0, e = line.size();
  text::TrimRange(s, b, e);
  if (b == e) {
    type = Comment;
  } else if (s[b] == L';') {
    type = Comment;
    text = line.substr(b, e - b);
  } else if (s[b] == L'[') {
    // The name runs to the last "]", so a name may itself hold "]"; what follows is dropped.
    size_t close = line.rfind(L']', e - 1);
    if (close != std::wstring_view::npos && close > b) {
      type = Section;
      section = line.substr(b + 1, close - b - 1);
    }
  } else {
    size_t equals = line.find(L'=', b);
    if (equals >= e) equals = std::wstring_view::npos;
    size_t nameBegin = b, nameEnd = equals != std::wstring_view::npos ? equals : b;
    text::TrimRange(s, nameBegin, nameEnd);
    // Text before the "=" that holds a quotation mark is no key: such a line is kept as written.
    const bool quoted =
        std::any_of(s + nameBegin, s + nameEnd, [](wchar_t c) { return c == L'"' || c == L'\''; });
    if (equals != std::wstring_view::npos && equals != b && !quoted) {
      type = KeyValue;
      key = line.substr(nameBegin, nameEnd - nameBegin);
      size_t valueBegin = equals + 1, valueEnd = e;
      text::TrimRange(s, valueBegin, valueEnd);
      text = line.substr(valueBegin, valueEnd - valueBegin);
    } else {
      type = Other;
      text = line.substr(b, e - b);
    }
    section = currentSection;
  }
}

void CDPXScriptItem::GetLine(std::wstring& line) const {
  line.clear();
  for (std::wstring_view part : WrittenParts()) line.append(part);
}

std::array<std::wstring_view, 3> CDPXScriptItem::WrittenParts() const {
  switch (type) {
    case Comment:
    case Other:
      return {text};
    case Section:
      return {L"["sv, section, L"]"sv};
    case KeyValue:
      return {key, L" = "sv, text};
    default:
      return {};
  }
}

int CDPXScriptItem::GetType() const { return type >= Comment && type <= Other ? type : Invalid; }

bool CDPXScriptItem::GetEntry(std::wstring& outKey, std::wstring& value, std::wstring& outSection) const {
  if (type != KeyValue) return false;
  outKey = key;
  value = text;
  outSection = section;
  return true;
}

bool CDPXScriptItem::GetKeyValue(std::wstring& outKey, std::wstring& value) const {
  if (type != KeyValue) return false;
  outKey = key;
  value = text;
  return true;
}

bool CDPXScriptItem::GetSectionName(std::wstring& name) const {
  if (type != Section) return false;
  name = section;
  return true;
}

bool CDPXScriptItem::GetText(std::wstring& outText) const {
  if (type != Comment) return false;
  outText = text;
  return true;
}

CDPXScriptItemList::~CDPXScriptItemList() { CDPXScriptItemList::RemoveAll(); }

void CDPXScriptItemList::RemoveAll() {
  CDPXObList::RemoveAll();
  keptItems_.Clear();
  keptText_.Clear();
}

CDPXScriptItem* CDPXScriptItemList::ReadKeptLine(CTextByteSource& source, TextEncoding encoding,
                                                 std::wstring_view section, bool& failed) {
  // The room lambda captures this one object: std::function then holds it without an
  // allocation, which for every line of a file would cost more than decoding the line.
  struct {
    CDPXBlockStore<wchar_t>& text;
    std::wstring_view line;
    bool noRoom;
  } kept{keptText_, {}, false};
  const bool read = ReadTextLine(source, encoding, [&kept](size_t count) {
    wchar_t* room = kept.text.Take(count);
    if (room)
      kept.line = std::wstring_view(room, count);
    else
      kept.noRoom = true;
    return room;
  });
  if (!read) {
    if (kept.noRoom) failed = true;
    return nullptr;
  }
  CDPXScriptItem* item = keptItems_.Take();
  // The list keeps the item: the node only borrows it.
  if (!item || !Link(tail, item, false)) {
    failed = true;
    return nullptr;
  }
  item->SetParts(kept.line, section);
  return item;
}

namespace {

bool IsBlankLine(const CDPXScriptItem* item) {
  if (item->type != Comment) return false;
  size_t begin = 0, end = item->text.size();
  text::TrimRange(item->text.data(), begin, end);
  return begin == end;
}

// The bytes of lines go to `write` in blocks of about this size.
constexpr size_t kWriteBlock = 64 * 1024;

}  // namespace

bool ReadScriptItems(CDPXScriptItemList& items, CTextByteSource& source, TextEncoding encoding) {
  items.RemoveAll();
  std::wstring_view current;
  bool failed = false;
  while (CDPXScriptItem* item = items.ReadKeptLine(source, encoding, current, failed))
    if (item->type == Section) current = item->section;
  if (failed) items.RemoveAll();
  return !failed;
}

void DropBlankEndLines(CDPXScriptItemList& items) {
  while (items.GetCount() && IsBlankLine(items.GetItem(items.GetHeadPosition())))
    items.RemoveAt(items.GetHeadPosition());
  while (items.GetCount() && IsBlankLine(items.GetItem(items.GetTailPosition())))
    items.RemoveAt(items.GetTailPosition());
}

bool WriteScriptItems(const CDPXScriptItemList& items, TextEncoding encoding,
                      const std::function<bool(const char* bytes, size_t size)>& write) {
  bool written = true;
  CTextEncoder encoder(encoding);
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    for (std::wstring_view part : static_cast<const CDPXScriptItem*>(items.GetNext(pos))->WrittenParts()) {
      written = encoder.Append(part) && written;
      // A line that holds a zero character ends there, as it does written on its own.
      if (encoder.CutAtZero()) break;
    }
    written = encoder.Append(L"\r\n"sv) && written;
    if (encoder.Size() >= kWriteBlock || !pos) {
      written = write(encoder.Data(), encoder.Size()) && written;
      encoder.Clear();
    }
  }
  return written;
}
