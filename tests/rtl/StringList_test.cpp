/*
 * Checks how a string list keeps order, finds strings and turns text into lines and back. A sorted
 * list chooses each string's place itself and can be searched with Find; an unsorted one takes
 * strings at given places and offers only IndexOf. Case sensitivity changes both the order and
 * what counts as a duplicate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rtl/Locale.h"
#include "rtl/StringList.h"
#include "tests/common/TestUtil.h"

namespace {

std::vector<std::string> Items(const TStringList& l) { return l.Items(); }

TEST(StringList, SortedAddWithDupIgnoreAndFind) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupIgnore);
  for (const char* s : {"b", "A", "a", "c", "B", "ab"}) l.Add(s);
  // Case-blind: "a" equals "A", "B" equals "b"; the first one stays.
  EXPECT_EQ(Items(l), (std::vector<std::string>{"A", "ab", "b", "c"}));
  EXPECT_EQ(l.Add("C"), 3);  // the existing equal string's index
  EXPECT_EQ(l.Count(), 4);

  int i = -1;
  EXPECT_TRUE(l.Find("B", i));
  EXPECT_EQ(i, 2);
  EXPECT_FALSE(l.Find("bb", i));
  EXPECT_EQ(i, 3);  // where it would go
  EXPECT_FALSE(l.Find("", i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(l.Find("zz", i));
  EXPECT_EQ(i, 4);
  EXPECT_EQ(l.IndexOf("AB"), 1);
  EXPECT_EQ(l.IndexOf("x"), -1);
  // Storing at a chosen index could break the order, so a sorted list refuses it.
  EXPECT_THROW(l.Put(0, "x"), Exception);
  EXPECT_THROW(l.Insert(0, "x"), Exception);

  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add("a"), Exception);
  l.SetDuplicates(dupAccept);
  l.Add("a");
  EXPECT_EQ(l.Count(), 5);
}

TEST(StringList, CaseSensitiveOrderPutsLowerCaseFirst) {
  TStringList l;
  l.SetCaseSensitive(true);
  l.SetSorted(true);
  for (const char* s : {"B", "b", "A", "a", "a"}) l.Add(s);
  // The second "a" is dropped though no duplicate mode was set: ignoring is the default.
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "A", "b", "B"}));
  int i;
  EXPECT_FALSE(l.Find("Ab", i));
  EXPECT_EQ(i, 2);
  // Back to case-blind: the list is sorted again and stays sorted.
  l.SetCaseSensitive(false);
  // Neighbours are compared instead of a fixed result, since "a" and "A" are now equal and either
  // may come first.
  for (int k = 1; k < l.Count(); ++k) EXPECT_LE(rtl::CollateCompare(l[k - 1], l[k], true), 0);
}

TEST(StringList, UnsortedEditingTextAndFiles) {
  TStringList l;
  l.Add("one");
  l.Add("two");
  l.Insert(0, "zero");
  l.Put(2, "TWO");
  EXPECT_EQ(l.Text(), "zero\r\none\r\nTWO\r\n");
  int i;
  EXPECT_THROW(l.Find("one", i), Exception);
  EXPECT_EQ(l.IndexOf("two"), 2);
  l.Delete(0);
  EXPECT_THROW(l.Delete(5), Exception);
  EXPECT_THROW(l.Strings(-1), Exception);

  // CRLF, LF and CR each end a line; the empty line is kept, and "e" counts without an ending.
  l.SetText("a\r\nb\nc\rd\r\n\r\ne");
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));

  vortest::ScratchDir dir;
  l.SaveToFile(dir / "l.txt");
  EXPECT_EQ(vortest::ReadText(dir / "l.txt"), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
  TStringList back;
  back.LoadFromFile(dir / "l.txt");
  EXPECT_EQ(Items(back), Items(l));

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Assign(&l);
  EXPECT_EQ(Items(sorted), (std::vector<std::string>{"", "a", "b", "c", "d", "e"}));
  TPersistent other;
  EXPECT_THROW(l.Assign(&other), EConvertError);
}

}  // namespace
