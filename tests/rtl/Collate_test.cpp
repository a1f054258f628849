// Collation of printable ASCII text: whatever path CollateCompare takes (a
// weight table derived from the collator, or the collator itself), its order
// must be the one of CollateSortKey, which always comes from the collator.
// Random texts with shared prefixes, case variants, digits, blanks and
// punctuation are compared at both strengths.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "rtl/Locale.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct TText {
  std::string text;
  std::string keyBlind, keyCase;  // sort keys ignoring case / with case
};

TText Make(std::string S) {
  TText t{std::move(S), {}, {}};
  t.keyBlind = rtl::CollateSortKey(t.text, true);
  t.keyCase = rtl::CollateSortKey(t.text, false);
  return t;
}

// Compares A and B both ways at both strengths against their sort keys.
void ExpectAgree(const TText& A, const TText& B) {
  for (bool blind : {true, false}) {
    const std::string& ka = blind ? A.keyBlind : A.keyCase;
    const std::string& kb = blind ? B.keyBlind : B.keyCase;
    int want = Sign(ka.compare(kb));
    ASSERT_EQ(Sign(rtl::CollateCompare(A.text, B.text, blind)), want)
        << '"' << A.text << "\" / \"" << B.text << '"' << (blind ? " ignoring case" : "");
    ASSERT_EQ(Sign(rtl::CollateCompare(B.text, A.text, blind)), -want)
        << '"' << B.text << "\" / \"" << A.text << '"' << (blind ? " ignoring case" : "");
  }
}

TEST(CollateAscii, EveryPairOfCharacters) {
  std::vector<TText> texts;
  for (int c = 0x20; c <= 0x7E; ++c) texts.push_back(Make(std::string(1, char(c))));
  texts.push_back(Make(""));
  for (const TText& a : texts)
    for (const TText& b : texts) ExpectAgree(a, b);
}

TEST(CollateAscii, RandomTextsAgreeWithSortKeys) {
  std::mt19937 rng(20261222);
  // Alphabets from narrow (case pairs and neighbours, so that texts often
  // tie at the primary level) to every printable character.
  const std::string alphabets[] = {
      "aAbB", "aAbB -_.", "xX09 \\.:", "eEfF1!~`'-",
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~"};
  auto random = [&](const std::string& alphabet, size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
  };
  for (const std::string& alphabet : alphabets) {
    for (int round = 0; round < 1500; ++round) {
      std::string base = random(alphabet, rng() % 10);
      // A second text that shares a prefix with the first: the same text in
      // other letter case, with a changed tail, or longer or shorter.
      std::string other = base.substr(0, base.empty() ? 0 : rng() % (base.size() + 1));
      switch (rng() % 4) {
        case 0:
          other = base;
          for (char& c : other)
            if (rng() % 2)
              c = char(std::isupper(uint8_t(c)) ? std::tolower(uint8_t(c))
                                                : std::toupper(uint8_t(c)));
          break;
        case 1: other += random(alphabet, rng() % 6); break;
        case 2: other += random(alphabet, 1) + base.substr(other.size()); break;
        default: other = random(alphabet, rng() % 10); break;
      }
      ExpectAgree(Make(base), Make(other));
    }
  }
}

// Texts the table does not cover (control characters, bytes above 0x7E)
// beside covered ones still compare as the collator orders them.
TEST(CollateAscii, UncoveredBytesAgreeWithSortKeys) {
  const std::vector<TText> texts = {
      Make("file"), Make("File"), Make("file\t"), Make("fil\xE9"), Make("FIL\xC9"), Make("fi\x7F"),
      Make("C:\\dir\\a.txt"), Make("C:\\dir\\\xE4.txt"), Make("\xC3\xA4"),
      Make("a\x01"
           "b"),
      Make("ab"), Make(""), Make("ab\x01"), Make("AB\x01"),
      // Long equal prefixes holding an uncovered byte, before the difference.
      Make("C:\\dir\xE9\\sub\\a.txt"), Make("C:\\dir\xE9\\sub\\B.txt"),
      Make("C:\\DIR\xC9\\sub\\a.txt"), Make("C:\\dir\\sub\t\\a.txt"), Make("C:\\dir\\sub\t\\A.txt"),
      Make("C:\\dir\\sub\x7F\\a.txt"), Make("C:\\dir\\sub\\a.txt"), Make("C:\\dir\\sub\\A.txt")};
  for (const TText& a : texts)
    for (const TText& b : texts) ExpectAgree(a, b);
}

}  // namespace

// Where the collation is said to fold ASCII case, it must be the one the
// weight table proves: every printable ASCII character one element of its
// own, equal (at either strength) to another only when both are one letter
// in two cases. The sort keys, which come from the collator alone, decide.
TEST(CollateAscii, FoldingAsciiCaseHoldsWhereClaimed) {
  if (!rtl::CollateFoldsAsciiCase()) GTEST_SKIP() << "the collation is not known to fold ASCII";
  ASSERT_TRUE(rtl::CollateHasAsciiTable());
  for (int a = 0x20; a <= 0x7E; ++a)
    for (int b = 0x20; b <= 0x7E; ++b) {
      const std::string sa(1, char(a)), sb(1, char(b));
      const bool fold = std::tolower(a) == std::tolower(b);
      EXPECT_EQ(rtl::CollateSortKey(sa, true) == rtl::CollateSortKey(sb, true), fold) << sa << sb;
      EXPECT_EQ(rtl::CollateSortKey(sa, false) == rtl::CollateSortKey(sb, false), a == b)
          << sa << sb;
    }
}

// The weight table is taken from the collator without enumerating its
// contractions and expansions: where it is in use, there are none of
// printable ASCII.
TEST(CollateAscii, TableHoldsOnlyWithoutMultiCharacterMappings) {
  if (!rtl::CollateHasAsciiTable()) GTEST_SKIP() << "no weight table on this platform";
  EXPECT_TRUE(rtl::CollateAsciiMapsSingly());
}
