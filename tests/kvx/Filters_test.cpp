#include "kvx/Filters.h"

#include <gtest/gtest.h>

namespace {

using namespace kvx;

struct Case {
  const char* filter;
  const char* key;
  bool pass;
  bool caseSensitive = false;
};

TEST(Filters, Wildcard) {
  const Case cases[] = {
      {"ABC", "ABC", true},
      {"ABC", "ABCxABC", true},  // begins and ends with ABC
      {"AB", "ABXAB", true},
      {"AB", "ABX", false},
      {"AB", "XAB", false},
      {"ABC>", "ABCdef", true},
      {"ABC>", "xABC", false},
      {"<ABC", "xyzABC", true},
      {"<ABC", "ABCx", false},
      {"<ABC>", "xxABCxx", true},
      {"<ABC>", "xxABxx", false},
      {"<", "anything", true},
      {">", "anything", true},
      {"<>", "anything", true},
      {"", "anything", true},
      {"A>B", "zzz", true},  // a '>' not at the end: every key
      {"a>>", "zzz", true},
      {"x<y", "x<y", true},  // a '<' not first opens the start and stays literal
      {"x<y", "zx<y", true},
      {"aaa", "aaaa", true},  // overlapping occurrences
      {"abc", "ABC", true},   // case-blind
      {"abc", "ABC", false, true},
      {"\xE9t\xE9", "\xC9T\xC9", false},  // only ASCII letters fold
      {"<c:\\dir>", "C:\\DIR\\file.txt", true},
      {"ABC", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(c.key, c.filter, c.caseSensitive), c.pass)
        << "'" << c.filter << "' on '" << c.key << "'";
}

TEST(Filters, Grep) {
  const Case cases[] = {
      {"^ab$", "ab", true},
      {"^ab$", "AB", true},
      {"^ab$", "abc", false},
      {"^ab$", "xab", false},
      {"^ab$", "AB", false, true},
      {"b$", "abxb", true},  // the first b is not at the end, the second is
      {"%rea", "my readme", true},
      {"%rea", "bread", false},
      {"%rea", "readme", true},
      {"%rea", "x-read", true},
      {"x$y", "anything", true},  // invalid: every key passes
      {"a^", "zzz", true},
      {"a%b", "zzz", true},
      {"a&b", "zzz", true},
      {"[^ab]c", "xc", true},
      {"[^ab]c", "^c", true},
      {"[^ab]c", "ac", false},
      {"[^ab]c", "Bc", false},
      {"[a-c]", "xxbxx", true},
      {"[a-c]", "xyz", false},
      {"[A-C]", "b", true},  // members fold too
      {"[a-c]", "B", false, true},
      {"[abc", "zzz", true},  // no ']': invalid
      {"[a-cx-z]9", "y9", true},
      {"[\\\\]]", "]", true},  // a quoted member
      {"a.c", "abc", true},
      {"a.c", "a\rc", false},
      {"a.c", "a\nc", false},
      {":a:d", "x7", true},
      {":a:d", "77", false},
      {":A:D", "Q0", true},
      {"x: y", "x-y", true},
      {"x: y", "x y", false},
      {"x: y", "xay", false},
      {":n", "anything", false},
      {":q", "anything", true},  // invalid
      {"ab:", "zzz", true},      // a ':' at the end: invalid
      {"\\\\.", "a.b", true},    // a quoted '.'
      {"\\\\.", "ab", false},
      {"a\\b", "a\\b", true},    // a lone backslash is itself
      {"ab\\\\", "ab\\", true},  // a double backslash at the end: one backslash
      {"\\\\$", "a$b", true},    // a quoted '$' is not end of key
      {"x&", "box", true},
      {"x&", "box.txt", true},
      {"x&", "boxes", false},
      {"x&", "box@", false},  // '@' (0x40) ends no word
      {"%b", "a@b", true},    // but starts one
      {"abc", "", false},
      {"^", "abc", false},  // valid, no items
      {"$", "abc", false},
      {"bc", "ABC", false, true},
      {"\xE9", "\xC9", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchGrep(c.key, c.filter, c.caseSensitive), c.pass)
        << "'" << c.filter << "' on '" << c.key << "'";
}

TEST(Filters, CompiledPatternIsReusable) {
  TGrepPattern p("%:d:d$", false);
  ASSERT_TRUE(p.Valid());
  EXPECT_EQ(p.ItemCount(), 3u);
  EXPECT_TRUE(p.Matches("file 12"));
  EXPECT_FALSE(p.Matches("file12"));
  EXPECT_TRUE(p.Matches("file 123"));  // a digit ends a word: "23" starts one
  EXPECT_FALSE(p.Matches("file x12"));
  p.Compile("x$y", false);
  EXPECT_FALSE(p.Valid());
  EXPECT_TRUE(p.Matches(""));
}

}  // namespace
