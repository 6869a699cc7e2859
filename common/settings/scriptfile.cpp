// Settings files in the sectioned "key = value" format: load, look up, change, save.
#include "scriptfile.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "files.h"
#include "runlog.h"
#include "text.h"

// CDPXScriptFile objects can be created by run-time class.
IMPLEMENT_DYNCREATE(CDPXScriptFile, CObject)

namespace {

// With a position, makes a new item right after that item; with none, appends it at the tail.
// Callers treat a null result as failure to make the item.
CDPXScriptItem* NewItemAfter(CDPXScriptItemList& items, POSITION after) {
  CObject* item = after ? items.InsertNewAfter(after, RUNTIME_CLASS(CDPXScriptItem))
                        : items.AddNew(RUNTIME_CLASS(CDPXScriptItem));
  return static_cast<CDPXScriptItem*>(item);
}

}  // namespace

bool CDPXScriptFile::LoadFile(const wchar_t* path) {
  // A null path is stored as an empty name, so the Load that follows fails and leaves no items.
  fileName = path ? path : L"";
  return Load(nullptr);
}

bool CDPXScriptFile::Load(const wchar_t* path) {
  const std::wstring p = path ? path : fileName;
  // Items are cleared before any check, so a failed load, including one with no path, always
  // leaves the file empty.
  items.RemoveAll();
  if (p.empty()) return false;
  CDPXStdioFile file;
  // Read while other programs may read it too; one that is writing it keeps it to itself.
  if (!file.OpenForRead(p.c_str(), CFile::modeRead | CFile::shareDenyWrite)) return false;
  // OpenForRead has already detected the encoding from the mark and positioned the file past it,
  // so only the lines are read here.
  bool loaded = ReadScriptItems(items, file.Bytes(), file.encoding);
  file.Close();
  return loaded;
}

bool CDPXScriptFile::LoadBytes(const std::string& bytes) {
  items.RemoveAll();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t markLength = 0;
  // Only the first kTextMarkProbe bytes are probed; e.g. EF BB BF 'a' gives UTF-8 with markLength
  // 3, leaving a one-byte source.
  const TextEncoding encoding = DetectTextEncoding(data, std::min(bytes.size(), kTextMarkProbe), markLength);
  // Clamping keeps bytes.size() - markLength from wrapping below zero.
  markLength = std::min(markLength, bytes.size());
  CTextBytes source(data + markLength, bytes.size() - markLength);
  return ReadScriptItems(items, source, encoding);
}

bool CDPXScriptFile::Save(const wchar_t* path) {
  const std::wstring p = path ? path : fileName;
  std::string bytes;
  // SaveBytes runs even without a path, so the blank end lines are dropped from memory either way.
  if (!SaveBytes(bytes) || p.empty()) return false;
  // When the write fails, the result is what runlog::RefusedSaving returns.
  return WriteFileSafely(p, bytes) || runlog::RefusedSaving(p);
}

bool CDPXScriptFile::SaveBytes(std::string& bytes) {
  DropBlankEndLines(items);
  bytes = TextMark(kScriptFileEncoding);
  // The callback never fails, so false can only come from a line that could not be encoded.
  return WriteScriptItems(items, kScriptFileEncoding, [&bytes](const char* data, size_t size) {
    bytes.append(data, size);
    return true;
  });
}

bool CDPXScriptFile::GetValue(const std::wstring& key, std::wstring& value, bool useCurrentSection,
                              const std::wstring& section) const {
  const std::wstring s = text::Trim(useCurrentSection ? currentSection : section);
  const std::wstring k = text::Trim(key);
  if (k.empty()) return false;
  // The first matching key wins; later duplicates in the same section are never read.
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    const CDPXScriptItem* item = static_cast<const CDPXScriptItem*>(items.GetNext(pos));
    if (item->type == KeyValue && text::EqualNoCaseAZ(item->section, s) &&
        text::EqualNoCaseAZ(item->key, k)) {
      value = item->text;
      return true;
    }
  }
  value.clear();
  return false;
}

bool CDPXScriptFile::GetInt(const std::wstring& key, int& number, bool useCurrentSection,
                            const std::wstring& section) const {
  // A missing key or unparsable text leaves 0. "%d" reads a leading integer, so "12px" gives 12
  // and true.
  number = 0;
  std::wstring value;
  if (!GetValue(key, value, useCurrentSection, section)) return false;
  return swscanf(value.c_str(), L"%d", &number) == 1;
}

void CDPXScriptFile::SetCurrentSection(const std::wstring& section) { currentSection = text::Trim(section); }

bool CDPXScriptFile::SetValue(const std::wstring& key, const std::wstring& value, bool useCurrentSection,
                              const std::wstring& section) {
  const std::wstring s = text::Trim(useCurrentSection ? currentSection : section);
  const std::wstring k = text::Trim(key);
  if (k.empty()) return false;
  // The line is rebuilt in normal form: key " Width " and value " 640 " become "Width = 640".
  const std::wstring line = k + L" = " + text::Trim(value);

  // A new key goes after the last header or key of the section's last occurrence.
  POSITION insertAfter = nullptr;
  CDPXScriptItem* match = nullptr;
  // The scan stops at the key. Without a key it leaves insertAfter on the last header or key of
  // the section anywhere in the list.
  for (POSITION pos = items.GetHeadPosition(); pos && !match;) {
    POSITION here = pos;
    auto* item = static_cast<CDPXScriptItem*>(items.GetNext(pos));
    if ((item->type == Section || item->type == KeyValue) && text::EqualNoCaseAZ(item->section, s)) {
      insertAfter = here;
      if (item->type == KeyValue && text::EqualNoCaseAZ(item->key, k)) match = item;
    }
  }

  if (!match && insertAfter) {
    match = NewItemAfter(items, insertAfter);
    if (!match) return false;
  } else if (!match) {
    CDPXScriptItem* header = NewItemAfter(items, nullptr);
    if (!header) return false;
    header->SetLine(L"[" + s + L"]", L"");
    match = NewItemAfter(items, nullptr);
    if (!match) return false;
  }
  // SetLine copies the line and section into the item, so its views no longer depend on `s`.
  match->SetLine(line, s);

  if (deferDepth_ > 0) {
    // Saving drops blank end lines from memory, and later insertions depend on that.
    DropBlankEndLines(items);
    savePending_ = true;
    return true;
  }
  return Save(nullptr);
}

bool CDPXScriptFile::SetInt(const std::wstring& key, int number, bool useCurrentSection,
                            const std::wstring& section) {
  return SetValue(key, text::Format(L"%d", number), useCurrentSection, section);
}

bool CDPXScriptFile::SetBool(const std::wstring& key, bool flag, bool useCurrentSection,
                             const std::wstring& section) {
  return SetInt(key, flag ? 1 : 0, useCurrentSection, section);
}

void CDPXScriptFile::BeginDeferredSave() { ++deferDepth_; }

bool CDPXScriptFile::EndDeferredSave() {
  // An unmatched End at depth 0 and each inner End return true without saving. Only the outermost
  // End saves, and only when a SetValue happened. Example: Begin, Begin, SetValue, End gives true;
  // the next End saves.
  if (deferDepth_ == 0 || --deferDepth_ > 0 || !savePending_) return true;
  savePending_ = false;
  return Save(nullptr);
}

bool CDPXScriptFile::GetSections(CDPXScriptItemList& list) const {
  list.RemoveAll();
  // A failed AddTail throws out of the lambda and Succeeds then reports false. The partial list is
  // cleared, so callers get all or nothing.
  const bool listed = Succeeds([&] {
    std::unordered_set<std::wstring> seen;
    for (POSITION pos = items.GetHeadPosition(); pos;) {
      auto* item = static_cast<CDPXScriptItem*>(items.GetNext(pos));
      // Only the first header of each name counts after text::FoldAZ, so repeated headers are
      // listed once.
      if (item->type != Section || !seen.insert(text::FoldAZ(item->section)).second) continue;
      if (!list.AddTail(item)) ThrowCDPXException();
    }
  });
  if (!listed) list.RemoveAll();
  return listed;
}

bool CDPXScriptFile::GetKeys(const std::wstring& section, CDPXScriptItemList& list) const {
  list.RemoveAll();
  const std::wstring s = text::Trim(section);
  const bool listed = Succeeds([&] {
    for (POSITION pos = items.GetHeadPosition(); pos;) {
      auto* item = static_cast<CDPXScriptItem*>(items.GetNext(pos));
      // Keys are gathered from every occurrence of the section in file order, duplicates included.
      if (item->type != KeyValue || !text::EqualNoCaseAZ(item->section, s)) continue;
      if (!list.AddTail(item)) ThrowCDPXException();
    }
  });
  if (!listed) list.RemoveAll();
  return listed;
}
