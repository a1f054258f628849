// The FileSpec test.
#include "archive/Wildcard.h"

#include <string_view>

#include "archive/AwkMain.h"

namespace {

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

// Steps 4 and 5 of the match, for one side X against the other: a trailing
// "." is dropped; a side without a dot gets ".*" when the other holds ".*"
// (so "*.*" and "NAME" meet). X then views either its own text or Copy.
void AdjustDots(std::string_view& X, std::string_view Other, std::string& Copy) {
  if (!X.empty() && X.back() == '.') {
    X.remove_suffix(1);
  } else if (X.find('.') == std::string_view::npos && Other.find(".*") != std::string_view::npos) {
    Copy.assign(X);
    Copy += ".*";
    X = Copy;
  }
}

// The match proper: steps 4 to 8 on (A, B), a star on either side trying the
// other side's rest from every position. Both sides may come from a hostile
// archive, so the search is bounded: past kMaxDepth nested stars or kBudget
// steps it gives up and reports no match (no real name or pattern comes near).
class Matcher {
 public:
  bool Match(std::string_view A, std::string_view B, int Depth) {
    if (Depth > kMaxDepth) return false;
    std::string ca, cb;
    AdjustDots(A, B, ca);  // B is tested against the adjusted A
    AdjustDots(B, A, cb);
    if (!Spend(A.size() + B.size())) return false;
    if (A.empty()) return StartsWithStar(B);
    if (B.empty()) return StartsWithStar(A);
    bool ok = true;
    size_t i = 0, j = 0;
    while (ok && i < A.size() && j < B.size()) {
      if (!Spend(1)) return false;
      if (A[i] == '?' || B[j] == '?') {
        ++i, ++j;
      } else if (A[i] == '*' || B[j] == '*') {
        // The starred side skips its star; the other side's rest is tried
        // from its current position on.
        bool onA = A[i] == '*';
        size_t& s = onA ? i : j;
        size_t& o = onA ? j : i;
        std::string_view S = onA ? A : B, O = onA ? B : A;
        if (++s >= S.size()) {
          o = O.size();
        } else {
          ok = false;
          for (size_t k = o; k < O.size() && !ok && budget_ > 0; ++k) {
            std::string_view a = onA ? A.substr(i) : A.substr(k);
            std::string_view b = onA ? B.substr(k) : B.substr(j);
            ok = MayStart(a, b) && Match(a, b, Depth + 1);
          }
          if (ok) i = A.size(), j = B.size();
        }
      } else if (AsciiUpper(A[i]) == AsciiUpper(B[j])) {
        ++i, ++j;
      } else {
        ok = false;
      }
    }
    // Whatever is left on one side may only be stars.
    if (ok && i >= A.size()) {
      while (j < B.size() && B[j] == '*') ++j;
      ok = j >= B.size();
    }
    if (ok && j >= B.size()) {
      while (i < A.size() && A[i] == '*') ++i;
      ok = i >= A.size();
    }
    return ok;
  }

 private:
  static constexpr int kMaxDepth = 64;
  static constexpr int64_t kBudget = int64_t(1) << 22;

  bool Spend(size_t n) {
    budget_ -= int64_t(n);
    return budget_ > 0;
  }
  static bool StartsWithStar(std::string_view S) { return !S.empty() && S[0] == '*'; }
  // False when a sub-match of A and B must fail at its first characters:
  // two different letters there (rests of two or more characters keep their
  // first one through the dot adjustment). Spares the search a call per
  // position of a long name.
  static bool MayStart(std::string_view A, std::string_view B) {
    if (A.size() < 2 || B.size() < 2) return true;
    char a = A[0], b = B[0];
    if (a == '*' || a == '?' || b == '*' || b == '?') return true;
    return AsciiUpper(a) == AsciiUpper(b);
  }

  int64_t budget_ = kBudget;
};

std::string NamePart(const std::string& S) {
  size_t cut = S.find_last_of("\\:");
  return cut == std::string::npos ? S : S.substr(cut + 1);
}

}  // namespace

bool WildcardMatch(const std::string& A0, const std::string& B0, bool NamesOnly) {
  std::string A = SlashToBackslash(A0), B = SlashToBackslash(B0);
  if (NamesOnly) {
    A = NamePart(A);
    B = NamePart(B);
  }
  // A path ending in "\" names a folder, never a file.
  if ((!A0.empty() && A.empty()) || (!B0.empty() && B.empty())) return false;
  Matcher m;
  return m.Match(A, B, 0);
}
