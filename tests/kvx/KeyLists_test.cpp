/*
 * Drives a pointer list kept in square blocks, then the sorted key lists and the list that ties an
 * index record to each key. The pointer-list tests repeat their edits on a plain vector, or spell
 * out the expected entries, and pass both to ExpectList, which checks the order and the block
 * arithmetic together. The key-list tests rest on CompareKeys as the reference order and on Find,
 * which reports a position whether or not the key is there. Each test builds its own lists, so no
 * state passes between them.
 */
#include "kvx/KeyLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using kvx::CompareKeys;

// Turns a number into a pointer value so that entries can be told apart. Nothing here points at
// real memory, so these entries must never be dereferenced.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// Every entry in order, and the block structure's invariants.
void ExpectList(const TKVXList& l, const std::vector<intptr_t>& want) {
  // The count must match before the loop indexes want. A failed ASSERT leaves only this helper,
  // and the calling test runs on.
  ASSERT_EQ(l.Count(), int(want.size()));
  for (int i = 0; i < l.Count(); ++i) ASSERT_EQ(l.Get(i), P(want[size_t(i)])) << "entry " << i;
  int blen = l.BlockLength();
  EXPECT_EQ(l.Capacity(), blen * blen);
  // Rounded-up division, so only the last block may be partly filled: 17 entries in blocks of 8
  // need (17 + 7) / 8 = 3 blocks, and an empty list needs none.
  EXPECT_EQ(l.BlockCount(), (l.Count() + blen - 1) / blen);
}

TEST(KVXList, GrowsFourfoldAndReblocks) {
  TKVXList l;
  EXPECT_EQ(l.Capacity(), 4);
  // Steps come in pairs around a boundary: the 4th entry still fits capacity 4, the 5th doubles
  // the block length to 4 and so makes the capacity 16.
  struct Step {
    int count, capacity, blockLength;
  };
  // After the count-th insertion.
  const Step steps[] = {{1, 4, 2},   {4, 4, 2},     {5, 16, 4},      {16, 16, 4},
                        {17, 64, 8}, {65, 256, 16}, {257, 1024, 32}, {1025, 4096, 64}};
  std::vector<intptr_t> want;
  int next = 0;
  for (const Step& s : steps) {
    while (l.Count() < s.count) {
      l.Add(P(++next));
      want.push_back(next);
    }
    EXPECT_EQ(l.Capacity(), s.capacity) << "count " << s.count;
    EXPECT_EQ(l.BlockLength(), s.blockLength) << "count " << s.count;
  }
  ExpectList(l, want);
}

TEST(KVXList, SetCapacityLimits) {
  struct Case {
    int request, capacity;  // 0: refused
  };
  // The capacity becomes the smallest power of four strictly above the request, so 3 gives 4 but 4
  // already gives 16. The largest is 8192 * 8192 = 67108864, which is why a request for exactly
  // that number is refused.
  const Case cases[] = {
      {0, 4},        {3, 4},         {4, 16},       {10, 16}, {67108863, 67108864},
      {67108864, 0}, {268402689, 0}, {268402690, 0}};
  for (const Case& c : cases) {
    TKVXList l;
    if (c.capacity == 0) {
      try {
        l.SetCapacity(c.request);
        ADD_FAILURE() << c.request << " accepted";
      } catch (const EKVXListError& e) {
        EXPECT_STREQ(e.what(), "The list index is out of bounds");
      }
      // A refused request must leave the fresh list at its starting capacity.
      EXPECT_EQ(l.Capacity(), 4);
    } else if (c.capacity <= 4096) {
      l.SetCapacity(c.request);
      EXPECT_EQ(l.Capacity(), c.capacity) << c.request;
    } else {
      l.SetCapacity(c.request);  // an empty directory of 8192 blocks, no blocks
      EXPECT_EQ(l.Capacity(), c.capacity);
      EXPECT_EQ(l.BlockLength(), 8192);
      EXPECT_EQ(l.BlockCount(), 0);
    }
  }
  TKVXList l;
  for (int i = 0; i < 20; ++i) l.Add(P(i));
  EXPECT_THROW(l.SetCapacity(10), EKVXListError);  // below the count
  EXPECT_EQ(l.Count(), 20);
}

TEST(KVXList, InsertAndDeleteAnywhereKeepOrder) {
  // The fixed seed makes a failing sequence repeatable.
  std::mt19937 rng(7);
  TKVXList l;
  std::vector<intptr_t> model;
  intptr_t next = 1;
  // Grow to several hundred entries, then shrink to nothing, at random
  // places (also the first and last), checking order all the way.
  for (int round = 0; round < 3000; ++round) {
    // Three in four rounds insert during the first 2000, about one in four after that, so the list
    // crosses block and capacity limits in both directions.
    bool grow = round < 2000 ? rng() % 4 != 0 : rng() % 4 == 0;
    if (grow || model.empty()) {
      // The modulus is size + 1 because inserting at the count is a valid append. Deleting has no
      // such extra position.
      int at = int(rng() % (model.size() + 1));
      if (round % 7 == 0) at = 0;
      l.Insert(at, P(next));
      // The increment comes here, after the list has taken the same value, so that both sides
      // store one number.
      model.insert(model.begin() + at, next++);
    } else {
      int at = int(rng() % model.size());
      if (round % 5 == 0) at = int(model.size()) - 1;
      l.Delete(at);
      model.erase(model.begin() + at);
    }
    if (round % 97 == 0) ExpectList(l, model);
  }
  ExpectList(l, model);
  while (!model.empty()) {
    l.Delete(0);
    model.erase(model.begin());
  }
  ExpectList(l, model);
}

TEST(KVXList, InsertAtFrontOfFullMultiBlockList) {
  TKVXList l;
  std::vector<intptr_t> model;
  for (int i = 1; i <= 16; ++i) {
    l.Add(P(i));
    model.push_back(i);
  }
  ASSERT_EQ(l.Capacity(), 16);
  l.Insert(0, P(100));  // full: grows to 64, blocks of 8
  model.insert(model.begin(), 100);
  ExpectList(l, model);
  // 16 + 1 + 47 = 64 entries fill all 8 blocks exactly. Each insert at the front has to carry
  // entries over the block borders without another growth.
  for (int i = 0; i < 47; ++i) {
    l.Insert(0, P(200 + i));
    model.insert(model.begin(), 200 + i);
  }
  ExpectList(l, model);
  EXPECT_EQ(l.Count(), 64);
}

TEST(KVXList, DeletingTheOnlyEntryFreesItsBlock) {
  TKVXList l;
  for (int i = 0; i < 5; ++i) l.Add(P(i + 1));
  for (int i = 0; i < 4; ++i) l.Delete(0);
  // Five entries in blocks of 4 took two blocks. Down to one entry, the second must be gone.
  EXPECT_EQ(l.BlockCount(), 1);
  l.Delete(0);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.BlockCount(), 0);
  // Deleting gives back blocks but keeps the block length of 4, so the capacity stays 16 until
  // Clear resets it to 4.
  EXPECT_EQ(l.Capacity(), 16);
  l.Add(P(9));
  ExpectList(l, {9});
  l.Clear();
  EXPECT_EQ(l.Capacity(), 4);
}

TEST(KVXList, ExchangeAndBadIndex) {
  TKVXList l;
  for (int i = 1; i <= 9; ++i) l.Add(P(i));
  // With nine entries the blocks hold 4 each, so this swap reaches from the first block into the
  // third.
  l.Exchange(0, 8);
  ExpectList(l, {9, 2, 3, 4, 5, 6, 7, 8, 1});
  // The append position is 9, so 11 lies beyond it, while for Delete 9 is already out of range.
  EXPECT_THROW(l.Insert(11, P(1)), EKVXListError);
  EXPECT_THROW(l.Delete(9), EKVXListError);
}

// ------------------------------------------------------------ key lists

std::vector<std::string> Keys(const TKVXKeyList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.emplace_back(l.Strings(i));
  return v;
}

// Strictly less is required, so two keys that compare equal fail as well as two in the wrong
// order.
void ExpectSorted(const TKVXKeyList& l, bool caseSensitive) {
  for (int i = 1; i < l.Count(); ++i)
    ASSERT_LT(CompareKeys(l.Strings(i - 1), l.Strings(i), caseSensitive), 0)
        << l.Strings(i - 1) << " / " << l.Strings(i);
}

TEST(KVXStringList, FindIgnoresCaseAndRefusesDuplicates) {
  TKVXStringList l;
  l.SetSorted(true);
  TObject a, b;
  l.AddObject("Charlie", &a);
  l.AddObject("alpha", &b);
  l.Add("Bravo");
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"alpha", "Bravo", "Charlie"}));
  int i = -1;
  EXPECT_TRUE(l.Find("ALPHA", i));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(l.Objects(i), &b);
  EXPECT_TRUE(l.Find("charlie", i));
  EXPECT_EQ(l.Objects(i), &a);
  EXPECT_FALSE(l.Find("b", i));
  EXPECT_EQ(i, 1);  // where "b" belongs
  EXPECT_FALSE(l.Find("delta", i));
  // A key above all others reports the count, the position where it would be appended.
  EXPECT_EQ(i, 3);
  try {
    l.Add("BRAVO");
    ADD_FAILURE();
  } catch (const EKVXListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate keys are not allowed");
  }
  EXPECT_EQ(l.Count(), 3);
}

TEST(KVXStringList, CaseSensitiveListKeepsCaseVariants) {
  TKVXStringList l;
  l.SetSorted(true);
  l.SetCaseSensitive(true);
  for (const char* k : {"abc", "ABC", "Abc", "abd"}) l.Add(k);
  EXPECT_EQ(l.Count(), 4);
  ExpectSorted(l, true);
  int i;
  EXPECT_TRUE(l.Find("Abc", i));
  EXPECT_EQ(l.Strings(i), "Abc");
  EXPECT_FALSE(l.Find("aBc", i));
}

TEST(KVXStringList, BecomingCaseBlindKeepsFirstOfEqualKeys) {
  TKVXStringList l;
  l.SetSorted(true);
  l.SetCaseSensitive(true);
  for (const char* k : {"abd", "Abc", "abc"}) l.Add(k);
  // A copy, since the list is rebuilt below. Which case variant sorts first is left open; the test
  // only requires that the first one survives.
  std::string first(l.Strings(0));
  ASSERT_TRUE(first == "abc" || first == "Abc");
  l.SetCaseSensitive(false);
  EXPECT_EQ(Keys(l), (std::vector<std::string>{first, "abd"}));
  int i;
  EXPECT_TRUE(l.Find("ABC", i));  // sort keys now case-blind
  EXPECT_EQ(i, 0);
  l.SetCaseSensitive(true);
  // The variant dropped as a duplicate does not come back when case counts again.
  EXPECT_FALSE(l.Find(first == "abc" ? "Abc" : "abc", i));
}

TEST(KVXStringList, SortedInsertFollowsCollation) {
  std::mt19937 rng(3);
  const std::string alphabet = "aAbBzZ09 _-.\\:~\xE9\xC9";
  TKVXStringList l;
  l.SetSorted(true);
  std::vector<std::string> added;
  for (int n = 0; n < 600; ++n) {
    std::string k;
    // The length is drawn once, in the loop's initializer; drawing it in the condition would
    // change the target on every pass.
    for (size_t len = 1 + rng() % 6; k.size() < len;) k += alphabet[rng() % alphabet.size()];
    int at;
    // Skips keys equal to a stored one except for case, which Add would refuse. For the rest, the
    // position Find reports must be the one Add returns.
    if (l.Find(k, at)) continue;
    EXPECT_EQ(l.Add(k), at);
    added.push_back(k);
  }
  EXPECT_EQ(l.Count(), int(added.size()));
  ExpectSorted(l, false);
  // Comparing by position must agree with CompareKeys, which ExpectSorted has just used on the
  // same neighbours.
  for (int i = 1; i < l.Count(); ++i) ASSERT_LT(l.CompareAt(i - 1, i), 0);
  EXPECT_EQ(l.CompareAt(3, 3), 0);
  EXPECT_EQ(l.FirstUnordered(), -1);
  for (const std::string& k : added) {
    int at;
    ASSERT_TRUE(l.Find(k, at)) << k;
    EXPECT_EQ(CompareKeys(l.Strings(at), k, false), 0);
  }
}

TEST(KVXStringList, AppendReverseAndLongKeys) {
  TKVXStringList l;
  for (const char* k : {"c", "b", "a"}) l.Add(k);  // unsorted: appended
  // The result is the index of the first entry not greater than the one before it: "b" after "c"
  // gives 1, and -1 means strictly ascending.
  EXPECT_EQ(l.FirstUnordered(), 1);
  l.Reverse();
  EXPECT_EQ(l.FirstUnordered(), -1);
  EXPECT_TRUE(l.Sorted());
  EXPECT_EQ(Keys(l), (std::vector<std::string>{"a", "b", "c"}));
  l.Reverse();  // sorted already: nothing
  EXPECT_EQ(l.Strings(0), "a");

  TKVXStringList u;  // unsorted: appended as given
  for (const char* k : {"a", "b", "B", "c"}) u.Add(k);
  EXPECT_EQ(u.FirstUnordered(), 2);  // "B" equals "b" ignoring case
  u.SetCaseSensitive(true);
  EXPECT_EQ(u.FirstUnordered(), -1);

  // Lists of no or one entry have nothing to swap, yet Reverse must still mark them sorted.
  for (int n : {0, 1}) {
    TKVXStringList s;
    EXPECT_EQ(s.FirstUnordered(), -1);
    if (n) s.Add("only");
    s.Reverse();
    EXPECT_TRUE(s.Sorted());
    EXPECT_EQ(s.Count(), n);
  }

  TKVXStringList k;
  k.SetSorted(true);
  std::string longKey(300, 'k');
  // Index 254 is the 255th character, so finding 'x' at the end shows that the key was cut there
  // and nowhere else.
  longKey[254] = 'x';
  k.Add(longKey);
  EXPECT_EQ(k.Strings(0).size(), 255u);
  EXPECT_EQ(k.Strings(0).back(), 'x');
  int at;
  EXPECT_TRUE(k.Find(longKey, at));
  EXPECT_TRUE(k.Find(longKey.substr(0, 255), at));
  // 256 characters are cut to the same 255, so this key is a duplicate of the stored one.
  EXPECT_THROW(k.Add(longKey.substr(0, 256)), EKVXListError);
  // The explicit length of 8 carries the zero byte and the tail into the string; the list ends the
  // key at the zero.
  k.Add(std::string("nul\0tail", 8));
  EXPECT_TRUE(k.Find("nul", at));
  EXPECT_EQ(k.Strings(at), "nul");
  EXPECT_THROW(k.Strings(5), EKVXListError);
}

TEST(IndexList, EntriesCarryTheirIndex) {
  TIndexList l;
  EXPECT_TRUE(l.Sorted());
  EXPECT_FALSE(l.CaseSensitive());
  l.AddIndex("b", TIndex{20, 2, ifCompressed});
  l.AddIndex("a", TIndex{10, 1, 0});
  l.AddIndex("c", TIndex{});
  EXPECT_THROW(l.AddIndex("B", TIndex{}), EKVXListError);
  EXPECT_EQ(l.AddIndexIfNew("B", TIndex{7, 7, 7}), -1);
  // The order is now a, b, bb, c, hence position 2.
  EXPECT_EQ(l.AddIndexIfNew("bb", TIndex{}), 2);
  l.Delete(2);
  int at;
  ASSERT_TRUE(l.Find("B", at));
  // Still 20, so neither refused "B" replaced the stored record.
  EXPECT_EQ(l.Index(at).Offset, 20);
  EXPECT_EQ(l.Index(at).Flags, ifCompressed);
  l.Index(at).Size = 99;  // updated in place
  l.Delete(0);
  ASSERT_TRUE(l.Find("b", at));
  EXPECT_EQ(at, 0);
  EXPECT_EQ(l.Index(at).Size, 99);
  EXPECT_EQ(l.Index(1).Offset, 0);
  l.SetCaseSensitive(true);  // rebuilt records keep their index
  EXPECT_EQ(l.Index(0).Size, 99);
  l.EmptyAndClear();
  EXPECT_EQ(l.Count(), 0);
}

// The database's admin entries arrive in descending order, each inserted at
// position 0, one per description: many such inserts must stay cheap and
// correct.
TEST(IndexList, DescendingLoadOfManyKeys) {
  const int n = 50000;
  TIndexList l;
  char key[64];
  for (int i = n - 1; i >= 0; --i) {
    // The zero padding makes text order equal number order; without it "file10" would sort before
    // "file9" and the insert position would not stay 0.
    std::snprintf(key, sizeof key, "C:\\dir\\sub\\file%05d.txt", i);
    ASSERT_EQ(l.AddIndex(key, TIndex{i, i, ifAdmin}), 0);
  }
  ASSERT_EQ(l.Count(), n);
  for (int i = 0; i < n; i += 997) {
    // Looks the key up with its case swapped, so position and record must be found through the
    // case-blind order. Only a sample is looked up; ExpectSorted then covers every neighbouring
    // pair.
    std::snprintf(key, sizeof key, "c:\\DIR\\SUB\\FILE%05d.TXT", i);
    int at;
    ASSERT_TRUE(l.Find(key, at));
    EXPECT_EQ(at, i);
    EXPECT_EQ(l.Index(at).Offset, i);
  }
  ExpectSorted(l, false);
}

}  // namespace
