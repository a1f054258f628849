// Locale services on POSIX through ICU: the default locale's collator and
// date formats. The C and POSIX locales stand for no language at all; they
// get the root collation, since their own (byte order) would rank a case
// difference above other differences.
#include "rtl/Locale.h"

#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "rtl/posix/Unicode.h"

namespace rtl {
namespace {

const char* CollationLocale() {
  const char* loc = uloc_getDefault();
  if (!loc || !*loc || std::strncmp(loc, "en_US_POSIX", 11) == 0 || std::strcmp(loc, "c") == 0 ||
      std::strcmp(loc, "C") == 0)
    return "";
  return loc;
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

// Collators are safe to share between threads for comparing.
const UCollator* Collator(bool IgnoreCase) {
  static Collators c;
  return IgnoreCase ? c.caseBlind : c.withCase;
}

const UChar* U(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }

// ICU's instants are milliseconds since 1970-01-01 UTC. A TDateTime here is
// a local wall-clock value, so it is formatted in GMT to show it as it is.
UDate ToUDate(TDateTime v) {
  double whole = std::trunc(v);
  double frac = std::fabs(v - whole);
  return (whole - 25569.0) * kMSecsPerDay + std::round(frac * kMSecsPerDay);
}

std::string Format(TDateTime v, UDateFormatStyle TimeStyle, UDateFormatStyle DateStyle) {
  UErrorCode err = U_ZERO_ERROR;
  static const UChar kGmt[] = {'G', 'M', 'T', 0};
  UDateFormat* f = udat_open(TimeStyle, DateStyle, uloc_getDefault(), kGmt, -1, nullptr, 0, &err);
  if (U_FAILURE(err) || !f) return std::string();
  std::u16string out(64, u'\0');
  int32_t n = udat_format(f, ToUDate(v), reinterpret_cast<UChar*>(out.data()),
                          int32_t(out.size()), nullptr, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    err = U_ZERO_ERROR;
    out.assign(size_t(n) + 1, u'\0');
    n = udat_format(f, ToUDate(v), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                    nullptr, &err);
  }
  udat_close(f);
  if (U_FAILURE(err)) return std::string();
  out.resize(size_t(n));
  // Some locales put a narrow no-break space before AM/PM: plain text here.
  for (char16_t& c : out)
    if (c == 0x202F || c == 0x00A0) c = u' ';
  return detail::FromUtf16(out, true);
}

}  // namespace

int CollateCompare(std::string_view A, std::string_view B, bool IgnoreCase) {
  const UCollator* c = Collator(IgnoreCase);
  UCollationResult r;
  if (c && detail::IsValidUtf8(A) && detail::IsValidUtf8(B)) {
    // The common case needs no conversion.
    UErrorCode err = U_ZERO_ERROR;
    r = ucol_strcollUTF8(c, A.data(), int32_t(A.size()), B.data(), int32_t(B.size()), &err);
    if (U_SUCCESS(err)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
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
  int32_t n = ucol_getSortKey(c, U(s), int32_t(s.size()),
                              reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
  if (n > int32_t(key.size())) {
    key.assign(size_t(n), '\0');
    n = ucol_getSortKey(c, U(s), int32_t(s.size()), reinterpret_cast<uint8_t*>(key.data()),
                        int32_t(key.size()));
  }
  // The key ends in a NUL that adds nothing to the order.
  key.resize(n > 0 ? size_t(n - 1) : 0);
  return key;
}

std::string AnsiUpperCase(std::string_view S) {
  return detail::MapCase(S, detail::CaseMap::Upper);
}

std::string AnsiLowerCase(std::string_view S) {
  return detail::MapCase(S, detail::CaseMap::Lower);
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
