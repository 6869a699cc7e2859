// Settings files in the sectioned "key = value" format, kept in memory line by line.
#pragma once
#include <functional>
#include <string>

#include "lists.h"
#include "textlines.h"

enum ScriptItemType { Invalid = -1, Comment = 0, Section = 1, KeyValue = 2, Other = 3 };

class CDPXScriptItem : public CObject {
  DECLARE_DYNCREATE(CDPXScriptItem)
 public:
  bool SetLine(const std::wstring& line, const std::wstring& section);
  void GetLine(std::wstring& text) const;
  int GetType() const;
  bool GetEntry(std::wstring& key, std::wstring& value, std::wstring& section) const;
  bool GetKeyValue(std::wstring& key, std::wstring& value) const;
  bool GetSectionName(std::wstring& name) const;
  bool GetText(std::wstring& text) const;

  int type = Invalid;
  std::wstring section;
  std::wstring key;
  std::wstring text;
};

class CDPXScriptItemList : public CDPXObList {
  DECLARE_DYNCREATE(CDPXScriptItemList)
 public:
  CDPXScriptItem* GetItem(POSITION position) const { return static_cast<CDPXScriptItem*>(GetAt(position)); }
};

// Settings files are always written in this encoding (with its mark), CR LF after every line.
constexpr TextEncoding kScriptFileEncoding = EncodingUtf8;

// Replaces `items` by one item per line that `nextLine` gives until it gives false; each
// line is classified in the section of the last header before it. False, and no items,
// when an item cannot be made.
bool ReadScriptItems(CDPXScriptItemList& items, const std::function<bool(std::wstring& line)>& nextLine);
// Removes the blank lines at both ends: a file is saved without them.
void DropBlankEndLines(CDPXScriptItemList& items);
// Hands `write` each item's line and then its CR LF, in order, also after a failed write;
// false when any write failed.
bool WriteScriptItems(const CDPXScriptItemList& items, const std::function<bool(const wchar_t* text)>& write);

class CDPXScriptFile : public CObject {
  DECLARE_DYNCREATE(CDPXScriptFile)
 public:
  CDPXScriptFile() = default;
  ~CDPXScriptFile() override = default;

  bool LoadFile(const wchar_t* path);
  bool Load(const wchar_t* path = nullptr);  // nullptr: fileName
  bool Save(const wchar_t* path = nullptr);  // replaces the file only once complete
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
