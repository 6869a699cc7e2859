// Settings files in the sectioned "key = value" format, kept in memory line by line: the
// file (scriptfile.cpp), its lines and their list (scriptitem.cpp).
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "lists.h"
#include "textlines.h"

enum ScriptItemType { Invalid = -1, Comment = 0, Section = 1, KeyValue = 2, Other = 3 };

// One line of a settings file. Its texts are views of characters that stay put as long as
// the item does: its own copy of the line when the line was given to SetLine, or the line
// as its list keeps it when the list read a whole file (ReadScriptItems).
class CDPXScriptItem : public CObject {
  DECLARE_DYNCREATE(CDPXScriptItem)
 public:
  CDPXScriptItem() = default;
  CDPXScriptItem(const CDPXScriptItem&) = delete;
  CDPXScriptItem& operator=(const CDPXScriptItem&) = delete;

  bool SetLine(const std::wstring& line, const std::wstring& section);
  void GetLine(std::wstring& text) const;
  // The line as it is written, in parts (those it does not need are empty). The parts meet
  // at plain characters, so each encodes as it does within the whole line.
  std::array<std::wstring_view, 3> WrittenParts() const;
  int GetType() const;
  bool GetEntry(std::wstring& key, std::wstring& value, std::wstring& section) const;
  bool GetKeyValue(std::wstring& key, std::wstring& value) const;
  bool GetSectionName(std::wstring& name) const;
  bool GetText(std::wstring& text) const;

  int type = Invalid;
  std::wstring_view section;
  std::wstring_view key;
  std::wstring_view text;

 private:
  friend class CDPXScriptItemList;
  // Classifies `line` in `currentSection`; the texts become views of the two.
  void SetParts(std::wstring_view line, std::wstring_view currentSection);

  std::wstring line_;  // the line and section given to SetLine, one after the other
};

// The items of a file's lines. The items that ReadScriptItems makes, and their lines, are
// kept by the list in blocks of many: a file of many lines then takes a handful of
// allocations, not several per line, and each line is decoded straight to where it is
// kept. Such an item is destroyed with the list or at RemoveAll, also when it was removed
// before; any other owned element as the object list does it.
class CDPXScriptItemList : public CDPXObList {
  DECLARE_DYNCREATE(CDPXScriptItemList)
 public:
  CDPXScriptItemList() = default;
  ~CDPXScriptItemList() override;
  CDPXScriptItem* GetItem(POSITION position) const { return static_cast<CDPXScriptItem*>(GetAt(position)); }
  void RemoveAll() override;

 private:
  friend bool ReadScriptItems(CDPXScriptItemList& items, CTextByteSource& source, TextEncoding encoding);
  // A new item at the tail for the next line of `source`, in `section` (kept by the list
  // as the section of one of its headers). None at the end of the lines, and also when the
  // item cannot be made, which sets `failed`.
  CDPXScriptItem* ReadKeptLine(CTextByteSource& source, TextEncoding encoding, std::wstring_view section,
                               bool& failed);

  CDPXBlockStore<CDPXScriptItem> keptItems_{64};
  CDPXBlockStore<wchar_t> keptText_{4096};
};

// Settings files are always written in this encoding (with its mark), CR LF after every line.
constexpr TextEncoding kScriptFileEncoding = EncodingUtf8;

// Replaces `items` by one item per line of `source` (read as ReadTextLine reads them, up
// to the first that it cannot read); each line is classified in the section of the last
// header before it. False, and no items, when an item cannot be made.
bool ReadScriptItems(CDPXScriptItemList& items, CTextByteSource& source, TextEncoding encoding);
// Removes the blank lines at both ends: a file is saved without them.
void DropBlankEndLines(CDPXScriptItemList& items);
// Hands `write` the bytes of the items' lines in `encoding`, in order, many lines at a
// time: each line as the zero-ended text it is, followed by CR LF. Goes on after a failed
// write; false when any write failed or a line could not be encoded.
bool WriteScriptItems(const CDPXScriptItemList& items, TextEncoding encoding,
                      const std::function<bool(const char* bytes, size_t size)>& write);

class CDPXScriptFile : public CObject {
  DECLARE_DYNCREATE(CDPXScriptFile)
 public:
  CDPXScriptFile() = default;
  ~CDPXScriptFile() override = default;

  bool LoadFile(const wchar_t* path);
  bool Load(const wchar_t* path = nullptr);  // nullptr: fileName
  // The items of a file that holds exactly `bytes`, as Load reads them; the path stays.
  bool LoadBytes(const std::string& bytes);
  bool Save(const wchar_t* path = nullptr);  // replaces the file only once complete
  // The bytes Save writes, into memory instead of a file.
  bool SaveBytes(std::string& bytes);
  bool GetValue(const std::wstring& key, std::wstring& value, bool useCurrentSection,
                const std::wstring& section) const;
  bool GetInt(const std::wstring& key, int& number, bool useCurrentSection,
              const std::wstring& section) const;
  void SetCurrentSection(const std::wstring& section);
  // True when the key was set and the file saved; false when the save failed (the
  // change stays in memory), also when the object has no path.
  bool SetValue(const std::wstring& key, const std::wstring& value, bool useCurrentSection,
                const std::wstring& section);
  bool SetInt(const std::wstring& key, int number, bool useCurrentSection, const std::wstring& section);
  bool SetBool(const std::wstring& key, bool flag, bool useCurrentSection, const std::wstring& section);
  bool GetSections(CDPXScriptItemList& list) const;
  bool GetKeys(const std::wstring& section, CDPXScriptItemList& list) const;

  // While deferred, SetValue changes only the items and Save happens once at
  // EndDeferredSave (a merge of many keys then writes the file once, with the same result).
  // EndDeferredSave returns the save's result, true when nothing was changed.
  void BeginDeferredSave();
  bool EndDeferredSave();

  std::wstring fileName;
  CDPXScriptItemList items;
  std::wstring currentSection;

 private:
  int deferDepth_ = 0;
  bool savePending_ = false;
};
