// Key filters for navigation: the wildcard test and the grep-style test.
//
// Both take a key and a filter (each a TKey) and say whether the key passes.
// Unless CaseSensitive they fold the ASCII letters only (A-Z, a-z); other
// bytes are compared as they are.
//
// Wildcard (marks '<' open start, '>' open end):
//   "ABC"   keys that begin and end with ABC     "ABC>"  begin with ABC
//   "<ABC"  keys that end with ABC               "<ABC>" contain ABC
//   "<", ">", "<>", "" and any filter with a '>' before its last character:
//   every key. A '<' anywhere opens the start; only a leading one is removed.
//
// Grep pattern, compiled character by character:
//   ^ first: match starts at the key's start    % first: at a word start (the
//   key's start, or after a byte <= 0x40)        $ last: match ends at the key's
//   end   & last: ends at the key's end or before a byte < 0x40   . any byte
//   but CR and LF   :a letter   :d digit   ": " a non-space byte <= 0x40
//   :n matches nothing   [set] [^set] with members, ranges x-y and \\c
//   \\c the literal c   a lone \ itself   anything else itself.
//   ^ % $ & elsewhere, ':' with another letter or at the end, a '[' without
//   ']' make the pattern invalid; an invalid pattern lets every key pass.
//   An empty key, or a valid pattern with no items, never passes.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvx {

bool MatchWildcard(std::string_view Key, std::string_view Filter, bool CaseSensitive,
                   char OpenStart = '<', char OpenEnd = '>');

// A compiled grep pattern, for testing many keys against one filter.
class TGrepPattern {
 public:
  TGrepPattern() = default;
  TGrepPattern(std::string_view Filter, bool CaseSensitive) { Compile(Filter, CaseSensitive); }
  void Compile(std::string_view Filter, bool CaseSensitive);
  bool Valid() const { return valid_; }
  size_t ItemCount() const { return items_.size(); }
  bool Matches(std::string_view Key) const;

 private:
  enum class TKind : uint8_t {
    Literal,
    Any,
    Letter,
    Digit,
    Punct,
    Never,
    Set,
    EndOfKey,
    EndOfWord
  };
  struct TItem {
    TKind Kind = TKind::Literal;
    uint8_t Ch = 0;
    std::bitset<256> Members;  // TKind::Set (already negated / folded)
  };
  bool MatchAt(const std::string_view Key, size_t Start) const;

  std::vector<TItem> items_;
  bool valid_ = false;
  bool atStart_ = false;      // '^'
  bool atWordStart_ = false;  // '%'
  bool caseSensitive_ = false;
};

bool MatchGrep(std::string_view Key, std::string_view Filter, bool CaseSensitive);

}  // namespace kvx
