// Block stores, object lists (owning and borrowing nodes, checked positions) and the string
// tokenizer.
#include "lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace {

// An element that counts its own destruction.
class Tracked : public CObject {
  // DECLARE_DYNCREATE lets RUNTIME_CLASS(Tracked) construct instances, which AddNew and
  // InsertNewAfter need.
  DECLARE_DYNCREATE(Tracked)
 public:
  ~Tracked() override { ++destroyed; }
  // The counter lives across tests, so each test that checks it resets it first.
  static int destroyed;
};
int Tracked::destroyed = 0;
IMPLEMENT_DYNCREATE(Tracked, CObject)

std::vector<CObject*> Walk(const CDPXObList& list) {
  std::vector<CObject*> out;
  // GetNext returns the element at pos and moves pos on, and it becomes null after the tail.
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

std::vector<CObject*> WalkBack(const CDPXObList& list) {
  std::vector<CObject*> out;
  // GetPrev walks from the tail the same way, so comparing both walks checks the links in each
  // direction.
  for (POSITION pos = list.GetTailPosition(); pos;) out.push_back(list.GetPrev(pos));
  return out;
}

}  // namespace

TEST(BlockStore, ElementsKeepTheirPlaceAndDieTogether) {
  Tracked::destroyed = 0;
  {
    CDPXBlockStore<Tracked> store(4);
    // A run of zero elements is refused with null.
    EXPECT_EQ(store.Take(0), nullptr);
    // Enough single elements for several blocks, then a run longer than any block so far.
    std::vector<Tracked*> taken;
    // With blocks of 4, a hundred single elements need many blocks, and each must be a distinct
    // address.
    for (int i = 0; i < 100; ++i) taken.push_back(store.Take());
    Tracked* run = store.Take(500);
    ASSERT_NE(run, nullptr);
    for (Tracked* t : taken) ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < taken.size(); ++i)
      for (size_t j = i + 1; j < taken.size(); ++j) ASSERT_NE(taken[i], taken[j]);
    EXPECT_EQ(Tracked::destroyed, 0);  // made when taken, not destroyed while the store lives

    for (Tracked* t : taken) EXPECT_TRUE(store.Holds(t));
    EXPECT_TRUE(store.Holds(run));
    EXPECT_TRUE(store.Holds(run + 499));
    // Holds counts only handed-out elements: the address just past the run fails even when its
    // block has room there.
    EXPECT_FALSE(store.Holds(run + 500));  // room of its block not handed out
    Tracked outside;
    EXPECT_FALSE(store.Holds(&outside));
    // An address one byte into an element is not an element, so Holds checks element boundaries
    // and not just the range.
    EXPECT_FALSE(store.Holds(reinterpret_cast<Tracked*>(reinterpret_cast<char*>(taken[7]) + 1)));
    EXPECT_TRUE(run->IsKindOf(RUNTIME_CLASS(Tracked)));  // constructed, not only allocated

    store.Clear();
    // 100 singles and the 500-element run make 600 destroyed by Clear, and nothing taken before it
    // is held any more.
    EXPECT_EQ(Tracked::destroyed, 600);
    EXPECT_FALSE(store.Holds(taken[0]));
    EXPECT_FALSE(store.Holds(run));
    Tracked* again = store.Take(3);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(store.Holds(again + 2));
  }
  EXPECT_EQ(Tracked::destroyed, 604);  // the last three and `outside`
}

TEST(BlockStore, RunsStayWholeAndWhereTheyWere) {
  // Runs grow from 1 to 295 elements in steps of 7, mostly longer than the block size of 8, so
  // each must get room of its own in one piece.
  CDPXBlockStore<wchar_t> store(8);
  std::vector<std::pair<wchar_t*, std::wstring>> runs;
  for (size_t length = 1; length < 300; length += 7) {
    std::wstring text(length, wchar_t(L'a' + length % 26));
    wchar_t* run = store.Take(length);
    ASSERT_NE(run, nullptr);
    std::copy(text.begin(), text.end(), run);
    runs.push_back({run, text});
  }
  // Every run is still there, whole, after all the blocks that came later.
  for (const auto& run : runs) EXPECT_EQ(std::wstring(run.first, run.second.size()), run.second);
}

TEST(ObList, BorrowedElementsOutliveTheListOwnedOnesDoNot) {
  Tracked a, b;
  // Reset after a and b are built; their destruction at the end of the test is not counted.
  Tracked::destroyed = 0;
  {
    CDPXObList list;
    list.AddTail(&a);
    // AddNew constructs and owns its element, while AddTail only borrows one.
    CObject* owned = list.AddNew(RUNTIME_CLASS(Tracked));
    ASSERT_NE(owned, nullptr);
    EXPECT_TRUE(owned->IsKindOf(RUNTIME_CLASS(Tracked)));
    list.AddTail(&b);
    list.AddNew(RUNTIME_CLASS(Tracked));
    EXPECT_EQ(list.GetCount(), 4);

    list.RemoveAt(list.GetHeadPosition());  // borrowed: stays alive
    EXPECT_EQ(Tracked::destroyed, 0);
    list.RemoveAt(list.GetHeadPosition());  // owned: deleted
    EXPECT_EQ(Tracked::destroyed, 1);
  }  // the destructor removes the rest: one owned, one borrowed
  // The list's end deletes the other owned element; b is borrowed and stays.
  EXPECT_EQ(Tracked::destroyed, 2);

  CDPXObList list;
  list.AddNew(RUNTIME_CLASS(Tracked));
  list.AddTail(&a);
  list.AddTail(nullptr);  // an empty element is allowed and never deleted
  list.RemoveAll();
  // RemoveAll deletes owned elements only: one more, for three in all.
  EXPECT_EQ(Tracked::destroyed, 3);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  EXPECT_EQ(list.GetTailPosition(), nullptr);
}

TEST(ObList, LinksAndIndexesStayConsistent) {
  Tracked e[5];
  CDPXObList list;
  POSITION p0 = list.AddTail(&e[0]);
  POSITION p2 = list.AddTail(&e[2]);
  // InsertAfter p0 puts e[1] between e[0] and e[2]; inserting e[3] after p2 later pushes e[4] one
  // place back.
  POSITION p1 = list.InsertAfter(p0, &e[1]);
  POSITION p4 = list.InsertAfter(p2, &e[4]);
  list.InsertAfter(p2, &e[3]);
  EXPECT_EQ(Walk(list), (std::vector<CObject*>{&e[0], &e[1], &e[2], &e[3], &e[4]}));
  EXPECT_EQ(WalkBack(list), (std::vector<CObject*>{&e[4], &e[3], &e[2], &e[1], &e[0]}));
  EXPECT_EQ(list.IndexOf(p1), 1);
  EXPECT_EQ(list.IndexOf(p4), 4);
  EXPECT_EQ(list.GetAtIndex(3), &e[3]);
  EXPECT_EQ(list.GetAtIndex(-1), nullptr);
  // Indexes outside 0 to count-1 give null rather than failing.
  EXPECT_EQ(list.GetAtIndex(5), nullptr);

  list.RemoveAt(p0);  // head
  list.RemoveAt(p4);  // tail
  list.RemoveAt(p2);  // middle
  EXPECT_EQ(Walk(list), (std::vector<CObject*>{&e[1], &e[3]}));
  EXPECT_EQ(WalkBack(list), (std::vector<CObject*>{&e[3], &e[1]}));
  EXPECT_EQ(list.GetAt(list.GetHeadPosition()), &e[1]);
  EXPECT_EQ(list.GetAt(list.GetTailPosition()), &e[3]);
  EXPECT_EQ(list.GetCount(), 2);

  // After the removals the list is e[1], e[3], so the new element comes in at index 1.
  CObject* made = list.InsertNewAfter(p1, RUNTIME_CLASS(Tracked));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(list.GetAtIndex(1), made);
}

TEST(ObList, ForeignAndRemovedPositionsActAsNone) {
  Tracked a, b, c;
  CDPXObList list, other;
  POSITION mine = list.AddTail(&a);
  POSITION foreign = other.AddTail(&b);
  POSITION gone = list.AddTail(&c);
  list.RemoveAt(gone);

  for (POSITION bad : {foreign, gone, POSITION(nullptr)}) {
    POSITION pos = bad;
    EXPECT_EQ(list.GetNext(pos), nullptr);
    // A bad position gives null and leaves pos unchanged rather than moving it.
    EXPECT_EQ(pos, bad);
    EXPECT_EQ(list.GetPrev(pos), nullptr);
    EXPECT_EQ(pos, bad);
    EXPECT_EQ(list.GetAt(bad), nullptr);
    EXPECT_EQ(list.IndexOf(bad), -1);
  }
  // A position from another list is not removed from either list.
  list.RemoveAt(foreign);
  EXPECT_EQ(other.GetCount(), 1);
  EXPECT_EQ(other.GetAt(foreign), &b);
  EXPECT_EQ(list.GetCount(), 1);

  // Inserting after a position of another list appends to this one.
  POSITION appended = list.InsertAfter(foreign, &c);
  EXPECT_EQ(list.GetTailPosition(), appended);
  EXPECT_EQ(Walk(list), (std::vector<CObject*>{&a, &c}));
  EXPECT_EQ(list.IndexOf(mine), 0);
  EXPECT_EQ(Walk(other), (std::vector<CObject*>{&b}));
}

TEST(ObList, LongListsKeepTheirPositionsChecked) {
  // Enough elements for nodes of many blocks, removals and reuse all over them.
  const int kCount = 3000;
  std::vector<Tracked> e(kCount);
  CDPXObList list, other;
  std::vector<POSITION> p;
  for (int i = 0; i < kCount; ++i) p.push_back(list.AddTail(&e[i]));
  std::vector<POSITION> foreign;
  for (int i = 0; i < 100; ++i) foreign.push_back(other.AddTail(&e[i]));
  EXPECT_EQ(list.GetCount(), kCount);
  EXPECT_EQ(list.IndexOf(p[kCount - 1]), kCount - 1);
  EXPECT_EQ(list.GetAt(p[1500]), &e[1500]);

  std::vector<CObject*> kept;
  for (int i = 0; i < kCount; ++i) {
    // Every third element is removed, keeping 2000 of 3000, spread over all the nodes.
    if (i % 3 == 0)
      list.RemoveAt(p[i]);
    else
      kept.push_back(&e[i]);
  }
  EXPECT_EQ(Walk(list), kept);
  EXPECT_EQ(list.GetCount(), int(kept.size()));
  for (int i = 0; i < kCount; i += 3) {
    EXPECT_EQ(list.GetAt(p[i]), nullptr);
    EXPECT_EQ(list.IndexOf(p[i]), -1);
  }
  for (POSITION f : foreign) EXPECT_EQ(list.GetAt(f), nullptr);
  EXPECT_EQ(other.GetCount(), 100);
  // An address inside a node is no position, nor is a node's room that was never handed out.
  POSITION inside = reinterpret_cast<POSITION>(reinterpret_cast<char*>(p[1]) + 1);
  EXPECT_EQ(list.GetAt(inside), nullptr);
  EXPECT_EQ(list.IndexOf(inside), -1);
  EXPECT_EQ(list.GetAt(p[kCount - 1] + 1), nullptr);

  // New elements go where they are put, whatever node they get.
  POSITION front = list.InsertAfter(p[1], &e[0]);
  EXPECT_EQ(list.GetAt(front), &e[0]);
  EXPECT_EQ(list.IndexOf(front), 1);
  for (int i = 0; i < 2000; ++i) list.AddTail(&e[i % kCount]);
  // kept plus the one inserted and 2000 appended.
  EXPECT_EQ(list.GetCount(), int(kept.size()) + 2001);
  EXPECT_EQ(WalkBack(list).size(), size_t(list.GetCount()));

  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  // After RemoveAll, old positions are none even where their nodes may be reused.
  for (int i = 1; i < kCount; i += 3) EXPECT_EQ(list.GetAt(p[i]), nullptr);
  POSITION again = list.AddTail(&e[7]);
  EXPECT_EQ(list.GetAt(again), &e[7]);
  EXPECT_EQ(Walk(list), std::vector<CObject*>{&e[7]});
}

TEST(ObList, LongListsDeleteTheElementsTheyOwn) {
  Tracked::destroyed = 0;
  {
    CDPXObList list;
    std::vector<POSITION> p;
    for (int i = 0; i < 1000; ++i) {
      ASSERT_NE(list.AddNew(RUNTIME_CLASS(Tracked)), nullptr);
      p.push_back(list.GetTailPosition());
    }
    // Removing an owned element deletes it: 500 of the 1000.
    for (int i = 0; i < 1000; i += 2) list.RemoveAt(p[i]);
    EXPECT_EQ(Tracked::destroyed, 500);
    for (int i = 0; i < 1000; i += 2) list.RemoveAt(p[i]);  // gone already: nothing happens
    EXPECT_EQ(Tracked::destroyed, 500);
    for (int i = 0; i < 300; ++i) list.AddNew(RUNTIME_CLASS(Tracked));
    // 500 left plus 300 new make 800; RemoveAll then deletes them, for 1300 in all.
    EXPECT_EQ(list.GetCount(), 800);
    list.RemoveAll();
    EXPECT_EQ(Tracked::destroyed, 1300);
    for (int i = 0; i < 10; ++i) list.AddNew(RUNTIME_CLASS(Tracked));
  }
  // The destructor deletes the last ten owned elements.
  EXPECT_EQ(Tracked::destroyed, 1310);
}

TEST(ObList, ClassesThatCannotBeCreatedGiveNone) {
  CDPXObList list;
  EXPECT_EQ(list.AddNew(nullptr), nullptr);
  // A class that cannot be created gives null and adds nothing to the list.
  EXPECT_EQ(list.AddNew(RUNTIME_CLASS(CDPXBuffer)), nullptr);  // abstract
  EXPECT_EQ(list.InsertNewAfter(nullptr, RUNTIME_CLASS(CObject)), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(StringList, Tokenizes) {
  struct Case {
    const wchar_t* text;
    const wchar_t* delimiters;
    std::vector<std::wstring> tokens;
  } cases[] = {
      {L" 3.2.1.0 ", L".", {L"3", L"2", L"1", L"0"}},
      {L"a, b ,,c,", nullptr, {L"a", L"b", L"", L"c", L""}},
      {L",", nullptr, {L"", L""}},
      {L"a;b,c", L";,", {L"a", L"b", L"c"}},
      {L"a,b", L"", {L"a,b"}},
      {L"  one  ", nullptr, {L"one"}},
      {L"", nullptr, {}},
      {L" \t ", L".", {}},
  };
  // Tokenize replaces earlier contents, which is why "stale" is gone, and returns the token count.
  // Each token is trimmed of surrounding whitespace, a trailing delimiter gives a trailing empty
  // token, null delimiters split at commas, empty delimiters keep the text whole, and blank text
  // gives no tokens.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDPXStringList list;
    list.AddString(L"stale");
    EXPECT_EQ(list.Tokenize(c.text, c.delimiters), int(c.tokens.size()));
    std::vector<std::wstring> tokens;
    std::wstring token;
    // GetString returns false past the last token, which ends the loop.
    for (int i = 0; list.GetString(i, token); ++i) tokens.push_back(token);
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(StringList, GetStringOutOfRangeLeavesTheOutput) {
  CDPXStringList list;
  list.Tokenize(L"3.2.1.0", L".");
  std::wstring text = L"kept";
  EXPECT_FALSE(list.GetString(4, text));
  EXPECT_FALSE(list.GetString(-1, text));
  EXPECT_EQ(text, L"kept");
  // AddString appends after the four tokens and trims its text the same way, so the new string is
  // at index 4 as "x y".
  POSITION pos = list.AddString(L"  x y  ");
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(list.IndexOf(pos), 4);
  EXPECT_TRUE(list.GetString(4, text));
  EXPECT_EQ(text, L"x y");
}
