// Lines of a settings file: how one line is classified and written back, and the items
// of a whole file's lines.
#include <algorithm>
#include <new>

#include "scriptfile.h"
#include "text.h"

IMPLEMENT_DYNCREATE(CDPXScriptItem, CObject)
IMPLEMENT_DYNCREATE(CDPXScriptItemList, CDPXObList)

bool CDPXScriptItem::SetLine(const std::wstring& line, const std::wstring& currentSection) {
  type = Invalid;
  section.clear();
  key.clear();
  text.clear();
  // The parts are found as bounds within the line and copied once each: loading a file
  // passes every line through here.
  const wchar_t* s = line.data();
  size_t b = 0, e = line.size();
  text::TrimRange(s, b, e);
  if (b == e) {
    type = Comment;
  } else if (s[b] == L';') {
    type = Comment;
    text.assign(line, b, e - b);
  } else if (s[b] == L'[') {
    // The name runs to the last "]", so a name may itself hold "]"; what follows is dropped.
    size_t close = line.rfind(L']', e - 1);
    if (close != std::wstring::npos && close > b) {
      type = Section;
      section.assign(line, b + 1, close - b - 1);
    }
  } else {
    size_t equals = line.find(L'=', b);
    if (equals >= e) equals = std::wstring::npos;
    size_t nameBegin = b, nameEnd = equals != std::wstring::npos ? equals : b;
    text::TrimRange(s, nameBegin, nameEnd);
    // Text before the "=" that holds a quotation mark is no key: such a line is kept as written.
    const bool quoted =
        std::any_of(s + nameBegin, s + nameEnd, [](wchar_t c) { return c == L'"' || c == L'\''; });
    if (equals != std::wstring::npos && equals != b && !quoted) {
      type = KeyValue;
      key.assign(line, nameBegin, nameEnd - nameBegin);
      size_t valueBegin = equals + 1, valueEnd = e;
      text::TrimRange(s, valueBegin, valueEnd);
      text.assign(line, valueBegin, valueEnd - valueBegin);
    } else {
      type = Other;
      text.assign(line, b, e - b);
    }
    section = currentSection;
  }
  return true;
}

void CDPXScriptItem::GetLine(std::wstring& line) const {
  // Built in the room `line` already has, which saving reuses for every line; a `line`
  // that is one of this item's own texts is built aside first.
  if (&line == &section || &line == &key || &line == &text) {
    std::wstring built;
    GetLine(built);
    line.swap(built);
    return;
  }
  switch (type) {
    case Comment:
    case Other:
      line = text;
      break;
    case Section:
      line.assign(1, L'[').append(section).append(1, L']');
      break;
    case KeyValue:
      line.assign(key).append(L" = ").append(text);
      break;
    default:
      line.clear();
      break;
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

namespace {

bool IsBlankLine(const CDPXScriptItem* item) {
  return item->type == Comment && text::Trim(item->text).empty();
}

}  // namespace

bool ReadScriptItems(CDPXScriptItemList& items, const std::function<bool(std::wstring& line)>& nextLine) {
  items.RemoveAll();
  std::wstring current, line;
  while (nextLine(line)) {
    auto* item = static_cast<CDPXScriptItem*>(items.AddNew(RUNTIME_CLASS(CDPXScriptItem)));
    if (!item) {
      items.RemoveAll();
      return false;
    }
    item->SetLine(line, current);
    if (item->type == Section) current = item->section;
  }
  return true;
}

void DropBlankEndLines(CDPXScriptItemList& items) {
  while (items.GetCount() && IsBlankLine(items.GetItem(items.GetHeadPosition())))
    items.RemoveAt(items.GetHeadPosition());
  while (items.GetCount() && IsBlankLine(items.GetItem(items.GetTailPosition())))
    items.RemoveAt(items.GetTailPosition());
}

bool WriteScriptItems(const CDPXScriptItemList& items,
                      const std::function<bool(const wchar_t* text)>& write) {
  bool written = true;
  std::wstring line;
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    static_cast<const CDPXScriptItem*>(items.GetNext(pos))->GetLine(line);
    written = write(line.c_str()) && written;
    written = write(L"\r\n") && written;
  }
  return written;
}
