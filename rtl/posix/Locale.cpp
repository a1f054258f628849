// Locale services on POSIX through ICU: the default locale's collator and
// date formats. The C and POSIX locales stand for no language at all; they
// get the root collation, since their own (byte order) would rank a case
// difference above other differences.
#include "rtl/Locale.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string_view>

#include "rtl/posix/Unicode.h"

namespace rtl {
namespace {

// What ICU's default locale will be when it stands for no language, worked
// out as ICU works it out on POSIX (the LC_MESSAGES category as set, else
// $LC_ALL, $LC_MESSAGES, $LANG; a codeset after "." does not count) without
// asking ICU: its first answer builds its default locale, a cost a run that
// needs no language would pay for nothing.
enum class TNoLanguage {
  No,     // a language (or a variant): ask ICU
  Posix,  // C or POSIX, or nothing set at all: ICU's en_US_POSIX
  Root,   // set but empty: ICU's root locale
};

TNoLanguage DefaultNoLanguage() {
  const char* id = std::setlocale(LC_MESSAGES, nullptr);
  if (!id || std::strcmp(id, "C") == 0 || std::strcmp(id, "POSIX") == 0) {
    id = std::getenv("LC_ALL");
    if (!id) id = std::getenv("LC_MESSAGES");
    if (!id) id = std::getenv("LANG");
  }
  if (!id) return TNoLanguage::Posix;
  const std::string_view v(id);
  if (v.find('@') != std::string_view::npos) return TNoLanguage::No;
  const std::string_view name = v.substr(0, v.find('.'));
  if (name.empty()) return TNoLanguage::Root;
  return name == "C" || name == "POSIX" ? TNoLanguage::Posix : TNoLanguage::No;
}

bool DefaultIsC() { return DefaultNoLanguage() != TNoLanguage::No; }

const char* CollationLocale() {
  if (DefaultIsC()) return "";
  const char* loc = uloc_getDefault();
  if (!loc || !*loc || std::strncmp(loc, "en_US_POSIX", 11) == 0 || std::strcmp(loc, "c") == 0 ||
      std::strcmp(loc, "C") == 0)
    return "";
  return loc;
}

// Per-byte weights that decide the collator's order of printable ASCII text
// (0x20-0x7E) without calling it. They hold when every such character maps to
// exactly one collation element with a non-zero primary weight, none takes
// part in a contraction or an expansion, and the collator has no tailoring
// and default attributes: then text compares by the primary weights position
// by position (the shorter text first when one is a prefix of the other),
// secondary weights never differ, and the first position whose tertiary
// weights differ (letter case) decides between texts of equal primaries.
// The ranks are taken from the collator itself, one character at a time.
struct TAsciiOrder {
  bool usable = false;
  uint8_t primary[256] = {};   // 1.. by primary weight; 0: not printable ASCII
  uint8_t tertiary[256] = {};  // order among characters of one primary weight
};

constexpr int kFirstAscii = 0x20, kLastAscii = 0x7E;

int Coll(const UCollator* C, char A, char B) {
  UErrorCode err = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(C, &A, 1, &B, 1, &err);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool DefaultAttributes(const UCollator* C) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t rules = 0;
  ucol_getRules(C, &rules);
  bool ok = rules == 0 && ucol_getReorderCodes(C, nullptr, 0, &err) == 0;
  struct Want {
    UColAttribute attr;
    UColAttributeValue value;
  };
  for (Want w : {Want{UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE}, Want{UCOL_CASE_FIRST, UCOL_OFF},
                 Want{UCOL_CASE_LEVEL, UCOL_OFF}, Want{UCOL_FRENCH_COLLATION, UCOL_OFF},
                 Want{UCOL_NUMERIC_COLLATION, UCOL_OFF}}) {
    err = U_ZERO_ERROR;
    ok = ok && ucol_getAttribute(C, w.attr, &err) == w.value && U_SUCCESS(err);
  }
  return ok;
}

// True when no contraction or prefix mapping is made of printable ASCII
// alone and no printable ASCII character expands to several elements.
bool NoMultiCharacterMappings(const UCollator* C) {
  UErrorCode err = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(C, contractions, expansions, true, &err);
  bool ok = U_SUCCESS(err);
  for (UChar32 c = kFirstAscii; ok && c <= kLastAscii; ++c) ok = !uset_contains(expansions, c);
  UChar buf[64];
  for (int32_t i = 0, n = uset_getItemCount(contractions); ok && i < n; ++i) {
    UChar32 lo, hi;
    err = U_ZERO_ERROR;
    int32_t len = uset_getItem(contractions, i, &lo, &hi, buf, int32_t(std::size(buf)), &err);
    if (len == 0) continue;  // a range of single characters
    bool ascii = U_SUCCESS(err);
    for (int32_t k = 0; ascii && k < len; ++k)
      ascii = buf[k] >= kFirstAscii && buf[k] <= kLastAscii;
    ok = !ascii;
  }
  uset_close(contractions);
  uset_close(expansions);
  return ok;
}

TAsciiOrder BuildAsciiOrder(const char* Locale, const UCollator* CaseBlind,
                            const UCollator* WithCase) {
  TAsciiOrder o;
  // Without tailoring the collation is the root one, which maps no
  // printable ASCII text through a contraction or an expansion and every
  // printable ASCII character to one collation element (a test asks the
  // collator for all of them, CollateAsciiMapsSingly): enumerating them at
  // every start, as walking a character's elements also does (the iterator
  // computes the longest expansion first), costs milliseconds.
  if (!CaseBlind || !WithCase || !DefaultAttributes(CaseBlind) || !DefaultAttributes(WithCase) ||
      ucol_getStrength(CaseBlind) != UCOL_SECONDARY || ucol_getStrength(WithCase) != UCOL_TERTIARY)
    return o;
  UErrorCode err = U_ZERO_ERROR;
  UCollator* primary = ucol_open(Locale, &err);
  if (U_FAILURE(err) || !primary) return o;
  ucol_setStrength(primary, UCOL_PRIMARY);
  std::string chars;
  bool ok = true;
  for (int c = kFirstAscii; c <= kLastAscii; ++c) {
    char ch = char(c);
    UErrorCode e = U_ZERO_ERROR;
    // A primary weight of zero would make the character vanish at that level.
    ok = ok && ucol_strcollUTF8(primary, &ch, 1, "", 0, &e) == UCOL_GREATER && U_SUCCESS(e);
    chars.push_back(ch);
  }
  auto byPrimary = [&](char a, char b) {
    int p = Coll(primary, a, b);
    return p != 0 ? p < 0 : Coll(WithCase, a, b) < 0;
  };
  std::sort(chars.begin(), chars.end(), byPrimary);
  int rank = 0, group = 0;
  for (size_t i = 0; ok && i < chars.size(); ++i) {
    const auto c = uint8_t(chars[i]);
    if (i == 0 || Coll(primary, chars[i - 1], chars[i]) != 0) {
      ++rank;
      group = int(i);
      o.tertiary[c] = 0;
    } else {
      // Characters of one primary weight may differ in case, never in a
      // secondary weight.
      ok = Coll(CaseBlind, chars[size_t(group)], chars[i]) == 0;
      int t = Coll(WithCase, chars[i - 1], chars[i]);
      o.tertiary[c] = uint8_t(o.tertiary[uint8_t(chars[i - 1])] + (t != 0 ? 1 : 0));
    }
    o.primary[c] = uint8_t(rank);
  }
  ucol_close(primary);
  o.usable = ok;
  if (!ok) o = TAsciiOrder();
  return o;
}

struct Collators {
  UCollator* caseBlind = nullptr;
  UCollator* withCase = nullptr;
  Collators() {
    UErrorCode err = U_ZERO_ERROR;
    caseBlind = ucol_open(CollationLocale(), &err);
    err = U_ZERO_ERROR;
    withCase = ucol_open(CollationLocale(), &err);
    if (caseBlind) ucol_setStrength(caseBlind, UCOL_SECONDARY);
    if (withCase) ucol_setStrength(withCase, UCOL_TERTIARY);
  }
  ~Collators() {
    if (caseBlind) ucol_close(caseBlind);
    if (withCase) ucol_close(withCase);
  }
};

const Collators& TheCollators() {
  static Collators c;
  return c;
}

// The ASCII table takes several milliseconds to build (ICU enumerates every
// contraction and expansion of the collation), more than a short run's
// comparisons all cost: it is built at the kAsciiTableAfter-th comparison,
// or when asked for. Null until then.
constexpr uint32_t kAsciiTableAfter = 2048;
const TAsciiOrder* AsciiTable(bool Now) {
  static std::atomic<uint32_t> calls{0};
  if (!Now && calls.load(std::memory_order_relaxed) < kAsciiTableAfter) {
    calls.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  static const TAsciiOrder table =
      BuildAsciiOrder(CollationLocale(), TheCollators().caseBlind, TheCollators().withCase);
  return &table;
}

// Collators are safe to share between threads for comparing.
const UCollator* Collator(bool IgnoreCase) {
  return IgnoreCase ? TheCollators().caseBlind : TheCollators().withCase;
}

// True when all 8 bytes of W lie in 0x20-0x7E (no byte below 0x20, none
// above 0x7E).
bool Printable8(uint64_t W) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t below = (W - 0x20 * kOnes) & ~W & kHigh;
  uint64_t above = ((W + kOnes) | W) & kHigh;
  return (below | above) == 0;
}

// True when the N bytes at P all lie in 0x20-0x7E.
bool Printable(const uint8_t* P, size_t N) {
  for (uint64_t w; N >= 8; P += 8, N -= 8) {
    std::memcpy(&w, P, 8);
    if (!Printable8(w)) return false;
  }
  for (; N > 0; ++P, --N)
    if (*P < 0x20 || *P > 0x7E) return false;
  return true;
}

// The order of A and B from the ASCII table, or 2 when either holds a byte
// the table does not cover.
int AsciiCompare(const TAsciiOrder& O, std::string_view A, std::string_view B, bool IgnoreCase) {
  const auto* a = reinterpret_cast<const uint8_t*>(A.data());
  const auto* b = reinterpret_cast<const uint8_t*>(B.data());
  const size_t n = std::min(A.size(), B.size());
  int tertiary = 0;  // the first case difference, for equal primaries
  int primary = 0;
  size_t i = 0;
  // Equal leading bytes (paths share long prefixes) need only be covered.
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
    if (!Printable8(x)) return 2;
  }
  for (; i < n; ++i) {
    const uint8_t x = a[i], y = b[i];
    const uint8_t px = O.primary[x], py = O.primary[y];
    if (px == 0 || py == 0) return 2;
    if (x == y) continue;
    if (px != py) {
      primary = px < py ? -1 : 1;
      break;
    }
    if (tertiary == 0 && O.tertiary[x] != O.tertiary[y])
      tertiary = O.tertiary[x] < O.tertiary[y] ? -1 : 1;
  }
  // The rest must be covered too, or the collator decides.
  if (!Printable(a + i, A.size() - i) || !Printable(b + i, B.size() - i)) return 2;
  if (primary != 0) return primary;
  if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
  return IgnoreCase ? 0 : tertiary;
}

const UChar* U(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }

// ICU's instants are milliseconds since 1970-01-01 UTC. A TDateTime here is
// a local wall-clock value, so it is formatted in GMT to show it as it is.
UDate ToUDate(TDateTime v) {
  double whole = std::trunc(v);
  double frac = std::fabs(v - whole);
  return (whole - 25569.0) * kMSecsPerDay + std::round(frac * kMSecsPerDay);
}

// One formatter per style and thread, made at its first use: opening one
// costs more than formatting many dates with it.
UDateFormat* Formatter(UDateFormatStyle TimeStyle, UDateFormatStyle DateStyle) {
  struct Cache {
    UDateFormat* f[2] = {nullptr, nullptr};
    ~Cache() {
      for (UDateFormat* x : f)
        if (x) udat_close(x);
    }
  };
  thread_local Cache cache;
  UDateFormat*& f = cache.f[TimeStyle == UDAT_NONE ? 0 : 1];
  if (!f) {
    UErrorCode err = U_ZERO_ERROR;
    static const UChar kGmt[] = {'G', 'M', 'T', 0};
    f = udat_open(TimeStyle, DateStyle, uloc_getDefault(), kGmt, -1, nullptr, 0, &err);
    if (U_FAILURE(err) && f) {
      udat_close(f);
      f = nullptr;
    }
  }
  return f;
}

// The C and POSIX locales' own short date and medium time, those of ICU's
// en_US_POSIX ("M/d/yy", "h:mm:ss a"), made here: ICU's first formatter
// costs more than the rest of a short run. False where ICU's calendar is
// not the proleptic Gregorian one this computes (before 1601), or for a
// value beyond any date.
bool PosixForm(TDateTime v, bool Time, std::string& Out) {
  const UDate ms = ToUDate(v);
  if (!(std::fabs(ms) < 1e15)) return false;
  const int64_t t = int64_t(ms);
  int64_t days = t / 86400000, inDay = t % 86400000;
  if (inDay < 0) {
    inDay += 86400000;
    --days;
  }
  // Days since 1970-01-01 to the civil date (eras of 400 years).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 1601) return false;
  char buf[32];
  if (Time) {
    const int64_t secs = inDay / 1000, hour = secs / 3600;
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", int(hour % 12 == 0 ? 12 : hour % 12),
                  int(secs / 60 % 60), int(secs % 60), hour < 12 ? "AM" : "PM");
  } else {
    std::snprintf(buf, sizeof buf, "%d/%d/%02d", int(month), int(day), int(year % 100));
  }
  Out = buf;
  return true;
}

// DateStyle UDAT_NONE with a time style, or TimeStyle UDAT_NONE with a date
// style: the two forms DateToStr and TimeToStr use.
std::string Format(TDateTime v, UDateFormatStyle TimeStyle, UDateFormatStyle DateStyle) {
  static const bool posix = DefaultNoLanguage() == TNoLanguage::Posix;
  std::string own;
  if (posix && PosixForm(v, TimeStyle != UDAT_NONE, own)) return own;
  UErrorCode err = U_ZERO_ERROR;
  UDateFormat* f = Formatter(TimeStyle, DateStyle);
  if (!f) return std::string();
  std::u16string out(64, u'\0');
  int32_t n = udat_format(f, ToUDate(v), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                          nullptr, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.assign(size_t(n) + 1, u'\0');
    n = udat_format(f, ToUDate(v), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                    nullptr, &err);
  }
  if (U_FAILURE(err)) return std::string();
  out.resize(size_t(n));
  // Some locales put a narrow no-break space before AM/PM: plain text here.
  for (char16_t& c : out)
    if (c == 0x202F || c == 0x00A0) c = u' ';
  return detail::FromUtf16(out, true);
}

constexpr size_t kShortText = 256;

// S as UTF-16 into Out (room for kShortText units; S.size() <= kShortText):
// UTF-8 when Utf8, else Latin-1. Returns the length (0 when the conversion
// fails, like detail::ToUtf16).
int32_t Widen(std::string_view S, bool Utf8, UChar* Out) {
  if (!Utf8) {
    for (size_t i = 0; i < S.size(); ++i) Out[i] = UChar(uint8_t(S[i]));
    return int32_t(S.size());
  }
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(Out, int32_t(kShortText), &len, S.data(), int32_t(S.size()), &err);
  return U_SUCCESS(err) ? len : 0;
}

}  // namespace

bool CollateHasAsciiTable() { return AsciiTable(true)->usable; }

bool CollateAsciiMapsSingly() {
  const Collators& c = TheCollators();
  return c.caseBlind && c.withCase && NoMultiCharacterMappings(c.caseBlind) &&
         NoMultiCharacterMappings(c.withCase);
}

std::string CollationIdentity() {
  const UCollator* c = Collator(true);
  if (!c) return "";
  UVersionInfo v;
  char icu[U_MAX_VERSION_STRING_LENGTH], coll[U_MAX_VERSION_STRING_LENGTH];
  u_getVersion(v);
  u_versionToString(v, icu);
  ucol_getVersion(c, v);
  u_versionToString(v, coll);
  UErrorCode err = U_ZERO_ERROR;
  const char* actual = ucol_getLocaleByType(c, ULOC_ACTUAL_LOCALE, &err);
  return std::string("icu ") + icu + " locale " + CollationLocale() + " actual " +
         (U_SUCCESS(err) && actual ? actual : "") + " collator " + coll;
}

// A collator without tailoring and with default attributes is the root
// collation, in which every printable ASCII character is one collation
// element of its own primary weight, shared only by the other letter case
// (a test checks it against the weight table). The C locale's collator is
// root by construction, and opening it is not needed to know it.
bool CollateFoldsAsciiCase() {
  static const bool root = [] {
    if (*CollationLocale() == 0) return true;
    const Collators& c = TheCollators();
    return c.caseBlind && c.withCase && DefaultAttributes(c.caseBlind) &&
           DefaultAttributes(c.withCase);
  }();
  return root;
}

int CollateCompare(std::string_view A, std::string_view B, bool IgnoreCase) {
  const TAsciiOrder* ascii = AsciiTable(false);
  if (ascii && ascii->usable) {
    int fast = AsciiCompare(*ascii, A, B, IgnoreCase);
    if (fast != 2) return fast;
  }
  const UCollator* c = Collator(IgnoreCase);
  UCollationResult r;
  const bool utf8A = detail::IsValidUtf8(A), utf8B = detail::IsValidUtf8(B);
  if (c && utf8A && utf8B) {
    // The common case needs no conversion.
    UErrorCode err = U_ZERO_ERROR;
    r = ucol_strcollUTF8(c, A.data(), int32_t(A.size()), B.data(), int32_t(B.size()), &err);
    if (U_SUCCESS(err)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  } else if (c && A.size() <= kShortText && B.size() <= kShortText) {
    // Keys are short: Latin-1 text is widened on the stack, as ToUtf16 does.
    UChar a[kShortText], b[kShortText];
    int32_t na = Widen(A, utf8A, a), nb = Widen(B, utf8B, b);
    r = ucol_strcoll(c, a, na, b, nb);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  std::u16string a = detail::ToUtf16(A), b = detail::ToUtf16(B);
  if (!c) return a.compare(b);
  r = ucol_strcoll(c, U(a), int32_t(a.size()), U(b), int32_t(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string CollateSortKey(std::string_view S, bool IgnoreCase) {
  const UCollator* c = Collator(IgnoreCase);
  std::u16string s = detail::ToUtf16(S);
  if (!c) return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  std::string key(s.size() * 4 + 16, '\0');
  int32_t n = ucol_getSortKey(c, U(s), int32_t(s.size()), reinterpret_cast<uint8_t*>(key.data()),
                              int32_t(key.size()));
  if (n > int32_t(key.size())) {
    key.assign(size_t(n), '\0');
    n = ucol_getSortKey(c, U(s), int32_t(s.size()), reinterpret_cast<uint8_t*>(key.data()),
                        int32_t(key.size()));
  }
  // The key ends in a NUL that adds nothing to the order.
  key.resize(n > 0 ? size_t(n - 1) : 0);
  return key;
}

std::string AnsiUpperCase(std::string_view S) { return detail::MapCase(S, detail::CaseMap::Upper); }

std::string AnsiLowerCase(std::string_view S) { return detail::MapCase(S, detail::CaseMap::Lower); }

std::string WideToText(std::u16string_view S) {
  std::string out(S.size() * 3, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &len,
                     reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), '?', nullptr,
                     &err);
  out.resize(U_SUCCESS(err) ? size_t(len) : 0);
  return out;
}

std::string DateToStr(TDateTime DateTime) { return Format(DateTime, UDAT_NONE, UDAT_SHORT); }

std::string TimeToStr(TDateTime DateTime) { return Format(DateTime, UDAT_MEDIUM, UDAT_NONE); }

int TimeZoneBias() {
  time_t now = std::time(nullptr);
  struct tm lt;
  if (!localtime_r(&now, &lt)) return 0;
  return int(-lt.tm_gmtoff / 60);
}

}  // namespace rtl
