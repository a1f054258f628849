// Locale services on Win32: the user's default locale through the ANSI API.
#include "rtl/win32/Win.h"

#include "rtl/Locale.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace rtl {
namespace {

// The API takes int lengths. A plain cast of a huge size could turn negative, and -1 would mean
// text that ends at a NUL, which a string_view need not have.
int Len(std::string_view S) { return S.size() > size_t(INT_MAX) ? INT_MAX : int(S.size()); }

// The SYSTEMTIME of a local wall-clock TDateTime; false before 1601.
bool ToSystemTime(TDateTime V, SYSTEMTIME& St) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(V, y, mo, d);
  DecodeTime(V, h, mi, s, ms);
  if (y < 1601) return false;
  // The weekday stays 0; GetDateFormatA works it out from the date.
  St = SYSTEMTIME{};
  St.wYear = WORD(y);
  St.wMonth = WORD(mo);
  St.wDay = WORD(d);
  St.wHour = WORD(h);
  St.wMinute = WORD(mi);
  St.wSecond = WORD(s);
  St.wMilliseconds = WORD(ms);
  return true;
}

// Format returns a count that includes the closing NUL, hence n - 1: "09:30" comes back as 6 and
// yields 5 characters. A date before 1601 or a failed call gives an empty string.
template <typename F>
std::string Formatted(TDateTime V, F Format) {
  SYSTEMTIME st;
  if (!ToSystemTime(V, st)) return std::string();
  char buf[128];
  int n = Format(&st, buf, int(sizeof buf));
  return n > 0 ? std::string(buf, size_t(n - 1)) : std::string();
}

}  // namespace

int CollateCompare(std::string_view A, std::string_view B, bool IgnoreCase) {
  int r = ::CompareStringA(LOCALE_USER_DEFAULT, IgnoreCase ? NORM_IGNORECASE : 0, A.data(), Len(A),
                           B.data(), Len(B));
  // CompareStringA returns 1, 2 or 3 for less, equal and greater, so subtracting CSTR_EQUAL, which
  // is 2, gives -1, 0 or 1. A result of 0 is a failure, and byte order decides instead.
  if (r == 0) return A.compare(B) < 0 ? -1 : A.compare(B) > 0 ? 1 : 0;
  return r - CSTR_EQUAL;
}

// CompareStringA is the platform's rule; it is not emulated.
bool CollateHasAsciiTable() { return false; }
bool CollateFoldsAsciiCase() { return false; }

// Describes the sorting rules in force by locale and NLS version, so two different results warn
// that sort keys made under them may not be comparable. It is empty when either query fails.
std::string CollationIdentity() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0) return "";
  NLSVERSIONINFOEX v = {};
  v.dwNLSVersionInfoSize = sizeof v;
  if (!::GetNLSVersionEx(COMPARE_STRING, name, &v)) return "";
  std::string id = "lcid " + std::to_string(::GetUserDefaultLCID()) + " locale ";
  for (const wchar_t* p = name; *p; ++p) id += char(*p < 0x80 ? *p : '?');
  const GUID& g = v.guidCustomVersion;
  char buf[96];
  std::snprintf(buf, sizeof buf, " nls %lu.%lu custom %08lx-%04x-%04x", v.dwNLSVersion,
                v.dwDefinedVersion, g.Data1, g.Data2, g.Data3);
  return id + buf;
}
bool CollateAsciiMapsSingly() { return false; }

std::string CollateSortKey(std::string_view S, bool IgnoreCase) {
  DWORD flags = LCMAP_SORTKEY | (IgnoreCase ? NORM_IGNORECASE : 0);
  if (S.empty()) return std::string();  // LCMapStringA refuses empty text
  // The first call only asks for the key's size and the second fills it. If no size is given, the
  // text itself serves as the key.
  int n = ::LCMapStringA(LOCALE_USER_DEFAULT, flags, S.data(), Len(S), nullptr, 0);
  if (n <= 0) return std::string(S);
  std::string key(size_t(n), '\0');
  n = ::LCMapStringA(LOCALE_USER_DEFAULT, flags, S.data(), Len(S), key.data(), n);
  // The key ends in a NUL that adds nothing to the order.
  key.resize(n > 0 ? size_t(n - 1) : 0);
  return key;
}

std::string AnsiUpperCase(std::string_view S) {
  std::string s(S);
  if (!s.empty()) ::CharUpperBuffA(s.data(), DWORD(s.size()));
  return s;
}

std::string AnsiLowerCase(std::string_view S) {
  std::string s(S);
  if (!s.empty()) ::CharLowerBuffA(s.data(), DWORD(s.size()));
  return s;
}

std::string WideToText(std::u16string_view S) {
  if (S.empty()) return std::string();
  const wchar_t* w = reinterpret_cast<const wchar_t*>(S.data());
  int wn = S.size() > size_t(INT_MAX) ? INT_MAX : int(S.size());
  // Without this flag a missing character could turn into a lookalike instead of "?", and
  // ProgramArguments, which compares the counts of "?", would not notice the loss.
  int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, wn, nullptr, 0, "?", nullptr);
  if (n <= 0) return std::string();
  std::string out(size_t(n), '\0');
  n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, wn, out.data(), n, "?", nullptr);
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

std::string DateToStr(TDateTime DateTime) {
  return Formatted(DateTime, [](const SYSTEMTIME* st, char* buf, int n) {
    return ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, st, nullptr, buf, n);
  });
}

std::string TimeToStr(TDateTime DateTime) {
  return Formatted(DateTime, [](const SYSTEMTIME* st, char* buf, int n) {
    return ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, st, nullptr, buf, n);
  });
}

int TimeZoneBias() {
  TIME_ZONE_INFORMATION tz;
  switch (::GetTimeZoneInformation(&tz)) {
    // The bias is in minutes to add to local time to get UTC. With Bias -60 and DaylightBias -60,
    // summer time gives -120, two hours ahead of UTC. A failed call gives 0.
    case TIME_ZONE_ID_DAYLIGHT: return int(tz.Bias + tz.DaylightBias);
    case TIME_ZONE_ID_STANDARD: return int(tz.Bias + tz.StandardBias);
    case TIME_ZONE_ID_UNKNOWN: return int(tz.Bias);
    default: return 0;
  }
}

}  // namespace rtl
