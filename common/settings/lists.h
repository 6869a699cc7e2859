// The library's containers: a store of elements in blocks, an object list whose nodes may
// own their elements, and a list of texts with a tokenizer.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "object.h"

// Elements handed out one or a run at a time from blocks the store owns, made when handed
// out and destroyed all together. A block never moves, so an element keeps its address, and
// each block is twice the size of the one before (up to a limit), so that many elements
// take a handful of allocations rather than one each.
template <typename T>
class CDPXBlockStore {
 public:
  explicit CDPXBlockStore(size_t firstBlock) : firstBlock_(firstBlock) {}
  ~CDPXBlockStore() { Clear(); }
  CDPXBlockStore(const CDPXBlockStore&) = delete;
  CDPXBlockStore& operator=(const CDPXBlockStore&) = delete;

  // `count` new elements in a row (default-initialized); none when they cannot be allocated.
  T* Take(size_t count = 1) {
    if (count == 0) return nullptr;
    if ((blocks_.empty() || blocks_.back().size - blocks_.back().used < count) && !AddBlock(count))
      return nullptr;
    Block& block = blocks_.back();
    T* taken = block.elements + block.used;
    for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(taken + i)) T;
    block.used += count;
    return taken;
  }

  // Whether `element` is the address of an element handed out (not one inside it).
  bool Holds(const T* element) const {
    const std::less<const T*> before;
    // Newest blocks first: they are the largest and hold most of the elements.
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
      if (before(element, block->elements) || !before(element, block->elements + block->used)) continue;
      const size_t offset =
          size_t(reinterpret_cast<const char*>(element) - reinterpret_cast<const char*>(block->elements));
      return offset % sizeof(T) == 0;
    }
    return false;
  }

  void Clear() {
    for (const Block& block : blocks_) {
      std::destroy_n(block.elements, block.used);
      ::operator delete(block.elements);
    }
    blocks_.clear();
  }

  void Swap(CDPXBlockStore& other) {
    std::swap(firstBlock_, other.firstBlock_);
    blocks_.swap(other.blocks_);
  }

 private:
  // Blocks stop growing at this size; only a longer run gets a larger one, of its own size.
  static constexpr size_t kLargestBlock = (1 << 20) / sizeof(T);

  struct Block {
    T* elements;
    size_t size;
    size_t used;
  };

  bool AddBlock(size_t atLeast) {
    size_t size = blocks_.empty() ? firstBlock_ : std::min(2 * blocks_.back().size, kLargestBlock);
    size = std::max(size, atLeast);
    if (size > size_t(-1) / sizeof(T)) return false;
    try {
      blocks_.reserve(blocks_.size() + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    void* elements = ::operator new(size * sizeof(T), std::nothrow);
    if (!elements) return false;
    blocks_.push_back({static_cast<T*>(elements), size, 0});
    return true;
  }

  size_t firstBlock_;
  std::vector<Block> blocks_;
};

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
// the list's own block store, so that such a check never reads memory that is not the
// list's and a long list takes a handful of allocations for its nodes, not one per element.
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
  virtual void RemoveAll();

 protected:
  bool IsNode(POSITION position) const;
  POSITION Link(POSITION after, CObject* object, bool owned);
  CDPXObListNode* NewNode();
  void FreeNode(CDPXObListNode* node);

  CDPXObListNode* head = nullptr;
  CDPXObListNode* tail = nullptr;
  int count = 0;

 private:
  static constexpr size_t kFirstNodeBlock = 16;
  CDPXBlockStore<CDPXObListNode> nodes_{kFirstNodeBlock};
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
