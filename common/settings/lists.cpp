// The object list with owning or borrowing nodes, and the string list with its tokenizer.
#include "lists.h"

#include "text.h"

IMPLEMENT_DYNCREATE(CDPXObList, CObject)
IMPLEMENT_DYNCREATE(__CDPXStringObject, CObject)
IMPLEMENT_DYNCREATE(CDPXStringList, CDPXObList)

CDPXObList::~CDPXObList() { RemoveAll(); }

// The store check comes first, so `live` is only read from this list's own nodes; a removed node
// is still in the store but FreeNode has cleared its `live`.
bool CDPXObList::IsNode(POSITION position) const {
  return position && nodes_.Holds(position) && position->live;
}

CDPXObListNode* CDPXObList::NewNode() {
  // Removed nodes are reused first, newest first, before the block store hands out a new one.
  if (CDPXObListNode* node = free_) {
    free_ = node->next;
    return node;
  }
  return nodes_.Take();
}

void CDPXObList::FreeNode(CDPXObListNode* node) {
  *node = CDPXObListNode();
  node->next = free_;
  free_ = node;
}

// Links a new node after `after`, or at the tail when `after` is none; none when
// the node cannot be allocated.
POSITION CDPXObList::Link(POSITION after, CObject* object, bool owned) {
  CDPXObListNode* node = NewNode();
  if (!node) return nullptr;
  // With no `after` the node goes after the tail; on an empty list `after` stays null and the node
  // becomes both head and tail.
  if (!after) after = tail;
  node->object = object;
  node->owned = owned;
  node->live = true;
  node->prev = after;
  // For A<->B, linking x after A gives x.prev = A and x.next = B, then B.prev = x and A.next = x,
  // and the count becomes 3.
  node->next = after ? after->next : head;
  if (node->next)
    node->next->prev = node;
  else
    tail = node;
  if (after)
    after->next = node;
  else
    head = node;
  ++count;
  return node;
}

CObject* CDPXObList::GetNext(POSITION& position) const {
  if (!IsNode(position)) return nullptr;
  CObject* object = position->object;
  position = position->next;
  return object;
}

CObject* CDPXObList::GetPrev(POSITION& position) const {
  if (!IsNode(position)) return nullptr;
  CObject* object = position->object;
  position = position->prev;
  return object;
}

CObject* CDPXObList::GetAt(POSITION position) const { return IsNode(position) ? position->object : nullptr; }

CObject* CDPXObList::GetAtIndex(int index) const {
  if (index < 0 || index >= count) return nullptr;
  // Walks from the head, so each lookup costs `index` steps.
  POSITION node = head;
  while (index-- > 0) node = node->next;
  return node->object;
}

int CDPXObList::IndexOf(POSITION position) const {
  if (!IsNode(position)) return -1;
  int index = 0;
  // IsNode has already proved the position is linked here, so this walk reaches it.
  for (POSITION node = head; node != position; node = node->next) ++index;
  return index;
}

POSITION CDPXObList::AddTail(CObject* object) { return Link(tail, object, false); }

POSITION CDPXObList::InsertAfter(POSITION position, CObject* object) {
  // A position that is not a live node here inserts at the tail, like AddTail; the object stays
  // borrowed.
  return Link(IsNode(position) ? position : tail, object, false);
}

CObject* CDPXObList::AddNew(const CRuntimeClass* cls) { return InsertNewAfter(nullptr, cls); }

CObject* CDPXObList::InsertNewAfter(POSITION position, const CRuntimeClass* cls) {
  CObject* object = cls ? cls->CreateObject() : nullptr;
  if (!object) return nullptr;
  // The list owns the created object, so if linking fails it is deleted here rather than leaked.
  if (!Link(IsNode(position) ? position : tail, object, true)) {
    delete object;
    return nullptr;
  }
  return object;
}

void CDPXObList::RemoveAt(POSITION position) {
  if (!IsNode(position)) return;
  (position->prev ? position->prev->next : head) = position->next;
  (position->next ? position->next->prev : tail) = position->prev;
  --count;
  // The owned object is deleted only after the node is unlinked and freed, so the list is
  // consistent while it dies.
  CObject* owned = position->owned ? position->object : nullptr;
  FreeNode(position);
  delete owned;
}

void CDPXObList::RemoveAll() {
  // Detach the whole chain and its nodes first, so that the list is consistent (and
  // empty) while elements die.
  POSITION node = head;
  head = tail = nullptr;
  count = 0;
  free_ = nullptr;
  // The old nodes move into this local store, which keeps them readable through the loop below and
  // frees them on return.
  CDPXBlockStore<CDPXObListNode> nodes(kFirstNodeBlock);
  nodes.Swap(nodes_);
  for (; node; node = node->next)
    if (node->owned) delete node->object;
}

POSITION CDPXStringList::AddString(const std::wstring& text) {
  auto* element = static_cast<__CDPXStringObject*>(AddNew(RUNTIME_CLASS(__CDPXStringObject)));
  if (!element) return nullptr;
  element->text = text::Trim(text);
  // AddNew returns the object, not its position; the new element is always the tail.
  return GetTailPosition();
}

bool CDPXStringList::GetString(int index, std::wstring& text) const {
  CObject* element = GetAtIndex(index);
  // The list can also hold borrowed objects of other kinds, so the element's class is checked.
  if (!element || !element->IsKindOf(RUNTIME_CLASS(__CDPXStringObject))) return false;
  text = static_cast<__CDPXStringObject*>(element)->text;
  return true;
}

int CDPXStringList::Tokenize(const std::wstring& text, const wchar_t* delimiters) {
  RemoveAll();
  const std::wstring t = text::Trim(text);
  if (t.empty()) return 0;
  const std::wstring d = delimiters ? delimiters : L",";
  std::wstring token;
  bool lastWasDelimiter = false;
  for (wchar_t c : t) {
    if (d.find(c) != std::wstring::npos) {
      AddString(token);
      token.clear();
      lastWasDelimiter = true;
    } else {
      token += c;
      lastWasDelimiter = false;
    }
  }
  // A trailing delimiter still yields an empty last element: "a,,b" gives "a", "", "b", and "a,"
  // gives "a", "".
  if (!token.empty() || lastWasDelimiter) AddString(token);
  return GetCount();
}
