/*
 * Decides whether a key passes a navigation filter, either by plain substring search with open or
 * closed ends or by a small pattern language. The wildcard test works straight from the two
 * strings. The grep test has two stages: Compile turns the filter into a list of items plus start
 * flags, then Matches tries those items at successive positions of a key through MatchAt. Case is
 * ignored by folding both sides, so pattern and key must be folded the same way before bytes are
 * compared.
 */
#include "kvx/Filters.h"

#include <string>

namespace kvx {
namespace {

inline uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }
inline uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

std::string Folded(std::string_view S, uint8_t (*Fold)(uint8_t)) {
  std::string r(S);
  for (char& c : r) c = char(Fold(uint8_t(c)));
  return r;
}

// A byte after which a word starts, and a byte before which one ends.
inline bool EndsWordBefore(uint8_t c) { return c <= 0x40; }
// The two tests differ only on '@' (0x40): "%b" finds the b in "a@b", but "a&" does not match
// there.
inline bool EndsWordAfter(uint8_t c) { return c < 0x40; }

}  // namespace

bool MatchWildcard(std::string_view Key, std::string_view Filter, bool CaseSensitive,
                   char OpenStart, char OpenEnd) {
  std::string key = CaseSensitive ? std::string(Key) : Folded(Key, Upper);
  std::string pat = CaseSensitive ? std::string(Filter) : Folded(Filter, Upper);

  bool openStart = pat.find(OpenStart) != std::string::npos;
  if (!pat.empty() && pat[0] == OpenStart) pat.erase(0, 1);
  bool openEnd = false;
  size_t mark = pat.find(OpenEnd);
  if (mark != std::string::npos) {
    if (mark != pat.size() - 1) return true;
    pat.pop_back();
    openEnd = true;
  }
  if (pat.empty()) return true;

  // A closed start needs the first occurrence at 0, a closed end needs the last one to finish the
  // key. They may be different occurrences: "ABC" passes "ABCABC" with first = 0 and last = 3 = 6
  // - 3.
  size_t first = key.find(pat);
  if (first == std::string::npos) return false;
  size_t last = first;
  // Advancing by one byte finds overlapping occurrences too: "AA" in "AAA" gives last = 1, which
  // ends the key.
  for (size_t at = key.find(pat, first + 1); at != std::string::npos; at = key.find(pat, at + 1))
    last = at;
  return (openStart || first == 0) && (openEnd || last == key.size() - pat.size());
}

void TGrepPattern::Compile(std::string_view F, bool CaseSensitive) {
  items_.clear();
  // Stays false through every early return below, so a half-built item list is never matched
  // against.
  valid_ = false;
  atStart_ = atWordStart_ = false;
  caseSensitive_ = CaseSensitive;
  auto fold = [&](uint8_t c) { return CaseSensitive ? c : Lower(c); };
  auto at = [&](size_t i) { return uint8_t(F[i]); };
  const size_t n = F.size();

  // A class member: one byte, or the byte after a double backslash.
  auto member = [&](size_t& j) -> uint8_t {
    // The caller looks for ']' only where a member starts, so a quoted ']' joins the set instead
    // of closing it.
    if (at(j) == '\\' && j + 2 < n && at(j + 1) == '\\') {
      j += 3;
      return at(j - 1);
    }
    return at(j++);
  };

  size_t i = 0;
  while (i < n) {
    uint8_t c = at(i);
    TItem item;
    switch (c) {
      case '^':
      case '%':
        if (i != 0) return;
        (c == '^' ? atStart_ : atWordStart_) = true;
        ++i;
        // Skips the push: start marks become flags, not items, so "^" alone compiles to an empty
        // list.
        continue;
      case '$':
      case '&':
        if (i != n - 1) return;
        item.Kind = (c == '$') ? TKind::EndOfKey : TKind::EndOfWord;
        ++i;
        break;
      case '.':
        item.Kind = TKind::Any;
        ++i;
        break;
      case ':': {
        if (i + 1 >= n) return;
        uint8_t d = Lower(at(i + 1));
        if (d == 'a')
          item.Kind = TKind::Letter;
        else if (d == 'd')
          item.Kind = TKind::Digit;
        else if (d == ' ')
          item.Kind = TKind::Punct;
        else if (d == 'n')
          item.Kind = TKind::Never;
        else
          return;
        i += 2;
        break;
      }
      case '[': {
        size_t j = i + 1;
        bool negated = j < n && at(j) == '^';
        if (negated) ++j;
        item.Kind = TKind::Set;
        while (j < n && at(j) != ']') {
          uint8_t lo = member(j);
          uint8_t hi = lo;
          // A '-' just before the closing ']' is an ordinary member: "[a-]" holds a and '-'.
          if (j + 1 < n && at(j) == '-' && at(j + 1) != ']') {
            ++j;
            hi = member(j);
          }
          // The counter is wider than a byte so that a range ending at 255 terminates. A reversed
          // range adds nothing.
          for (unsigned m = lo; m <= hi; ++m) item.Members.set(fold(uint8_t(m)));
        }
        if (j >= n) return;  // no closing ']'
        // Flipping after folding keeps both cases out: without case, "[^A]" clears only 'a', and
        // 'A' in a key arrives as 'a'.
        if (negated) item.Members.flip();
        i = j + 1;
        break;
      }
      case '\\':
        if (i + 1 < n && at(i + 1) == '\\') {
          // Two backslashes quote the next byte; at the very end they stand
          // for one backslash.
          item.Ch = (i + 2 < n) ? fold(at(i + 2)) : uint8_t('\\');
          i += (i + 2 < n) ? 3 : 2;
        } else {
          item.Ch = '\\';
          ++i;
        }
        break;
      default:
        item.Ch = fold(c);
        ++i;
        break;
    }
    items_.push_back(item);
  }
  valid_ = true;
}

// Every item takes exactly one byte or, for the end marks, none, so one pass without backtracking
// settles a start position.
bool TGrepPattern::MatchAt(const std::string_view Key, size_t Start) const {
  size_t pos = Start;
  for (const TItem& item : items_) {
    if (item.Kind == TKind::EndOfKey) {
      if (pos != Key.size()) return false;
      continue;
    }
    if (item.Kind == TKind::EndOfWord) {
      if (pos != Key.size() && !EndsWordAfter(uint8_t(Key[pos]))) return false;
      continue;
    }
    if (pos >= Key.size()) return false;
    uint8_t c = uint8_t(Key[pos++]);
    bool ok = false;
    switch (item.Kind) {
      case TKind::Literal: ok = c == item.Ch; break;
      case TKind::Any: ok = c != 13 && c != 10; break;
      case TKind::Letter: ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); break;
      case TKind::Digit: ok = c >= '0' && c <= '9'; break;
      // Digits and control bytes pass here as well, since they lie below 0x40.
      case TKind::Punct: ok = c != ' ' && c <= 0x40; break;
      case TKind::Never: ok = false; break;
      case TKind::Set: ok = item.Members.test(c); break;
      case TKind::EndOfKey:
      case TKind::EndOfWord: break;
    }
    if (!ok) return false;
  }
  return true;
}

bool TGrepPattern::Matches(std::string_view Key) const {
  if (!valid_) return true;
  if (Key.empty() || items_.empty()) return false;
  // Declared outside the block because Key becomes a view of it and is read until the return.
  std::string folded;
  if (!caseSensitive_) {
    folded = Folded(Key, Lower);
    Key = folded;
  }
  // With "%b:d" and "ab b7", positions 1 and 2 are skipped because a letter precedes them;
  // position 3 follows a space and matches "b7".
  for (size_t s = 0; s < Key.size(); ++s) {
    if (atStart_ && s > 0) break;
    if (atWordStart_ && s > 0 && !EndsWordBefore(uint8_t(Key[s - 1]))) continue;
    if (MatchAt(Key, s)) return true;
  }
  return false;
}

bool MatchGrep(std::string_view Key, std::string_view Filter, bool CaseSensitive) {
  return TGrepPattern(Filter, CaseSensitive).Matches(Key);
}

}  // namespace kvx
