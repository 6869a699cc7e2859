// The library's containers: an object list whose nodes may own their elements,
// and a list of texts with a tokenizer.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "object.h"

struct CDPXObListNode {
  CObject* object = nullptr;
  bool owned = false;
  bool live = false;  // linked in a list, not waiting to be reused
  CDPXObListNode* prev = nullptr;
  CDPXObListNode* next = nullptr;
};
using POSITION = CDPXObListNode*;

// Positions are checked before use: a position that is not a live node of this
// list (another list's node, a removed node) is treated as none. The nodes come from
// blocks the list owns, so that such a check never reads memory that is not the list's
// and a long list takes a handful of allocations for its nodes, not one per element.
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
  CDPXObListNode* NewNode();
  void FreeNode(CDPXObListNode* node);

  CDPXObListNode* head = nullptr;
  CDPXObListNode* tail = nullptr;
  int count = 0;

 private:
  struct NodeBlock {
    CDPXObListNode* nodes;
    size_t size;
  };
  std::vector<NodeBlock> blocks_;   // each twice the size of the one before
  size_t usedInLast_ = 0;           // nodes of the last block handed out so far
  CDPXObListNode* free_ = nullptr;  // removed nodes, chained through next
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
