// The library's containers: an object list whose nodes may own their elements,
// and a list of texts with a tokenizer.
#pragma once
#include <string>
#include <unordered_set>

#include "object.h"

struct CDPXObListNode {
  CObject* object = nullptr;
  bool owned = false;
  CDPXObListNode* prev = nullptr;
  CDPXObListNode* next = nullptr;
};
using POSITION = CDPXObListNode*;

// Positions are checked before use: a position that is not a live node of this
// list (another list's node, a removed node) is treated as none.
class CDPXObList : public CObject {
  DECLARE_DYNCREATE(CDPXObList)
 public:
  CDPXObList() = default;
  ~CDPXObList() override;
  CDPXObList(const CDPXObList&) = delete;
  CDPXObList& operator=(const CDPXObList&) = delete;

  POSITION GetHeadPosition() const { return head; }
  POSITION GetTailPosition() const { return tail; }
  int GetCount() const { return count; }
  CObject* GetNext(POSITION& position) const;
  CObject* GetPrev(POSITION& position) const;
  CObject* GetAt(POSITION position) const;
  CObject* GetAtIndex(int index) const;
  int IndexOf(POSITION position) const;
  POSITION AddTail(CObject* object);
  POSITION InsertAfter(POSITION position, CObject* object);
  CObject* AddNew(const CRuntimeClass* cls);
  CObject* InsertNewAfter(POSITION position, const CRuntimeClass* cls);
  void RemoveAt(POSITION position);
  void RemoveAll();

 protected:
  bool IsNode(POSITION position) const;
  POSITION Link(POSITION after, CObject* object, bool owned);

  CDPXObListNode* head = nullptr;
  CDPXObListNode* tail = nullptr;
  int count = 0;

 private:
  std::unordered_set<const CDPXObListNode*> nodes_;  // constant-time position check
};

class __CDPXStringObject : public CObject {
  DECLARE_DYNCREATE(__CDPXStringObject)
 public:
  std::wstring text;
};

class CDPXStringList : public CDPXObList {
  DECLARE_DYNCREATE(CDPXStringList)
 public:
  POSITION AddString(const std::wstring& text);  // stored trimmed
  bool GetString(int index, std::wstring& text) const;
  // Splits at each delimiter character (none means ","); returns the element count.
  int Tokenize(const std::wstring& text, const wchar_t* delimiters = nullptr);
};
