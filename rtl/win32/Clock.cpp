// Local time on Win32: the zone rules of the instant's year.
#include "rtl/win32/Win.h"

#include "rtl/DateTime.h"

namespace rtl {
namespace {

constexpr int64_t kTicksPerMSec = 10000;

// Converts through SYSTEMTIME (millisecond resolution), carrying the finer
// ticks over; a value outside the system's range is returned unchanged.
TFileTime Convert(TFileTime T, bool ToLocal) {
  if (T < 0) return T;
  int64_t sub = T % kTicksPerMSec;
  FILETIME f = detail::ToFILETIME(T - sub);
  SYSTEMTIME in, out;
  if (!::FileTimeToSystemTime(&f, &in)) return T;
  BOOL ok = ToLocal ? ::SystemTimeToTzSpecificLocalTime(nullptr, &in, &out)
                    : ::TzSpecificLocalTimeToSystemTime(nullptr, &in, &out);
  if (!ok || !::SystemTimeToFileTime(&out, &f)) return T;
  return detail::FromFILETIME(f) + sub;
}

}  // namespace

TFileTime UtcToLocalFileTime(TFileTime Utc) { return Convert(Utc, true); }
TFileTime LocalToUtcFileTime(TFileTime Local) { return Convert(Local, false); }

TDateTime Now() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  TDateTime d = 0, t = 0;
  TryEncodeDate(st.wYear, st.wMonth, st.wDay, d);
  TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, t);
  return d + t;
}

}  // namespace rtl
