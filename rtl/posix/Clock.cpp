// Local time on POSIX: the C library's zone rules for each instant.
#include <sys/time.h>

#include <ctime>

#include "rtl/DateTime.h"

namespace rtl {
namespace {

constexpr int64_t kTicksPerSec = 10000000LL;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Seconds east of UTC in force at the Unix instant T.
long OffsetAt(time_t T) {
  struct tm lt;
  return localtime_r(&T, &lt) ? lt.tm_gmtoff : 0;
}

}  // namespace

TFileTime UtcToLocalFileTime(TFileTime Utc) {
  int64_t unix = FloorDiv(Utc, kTicksPerSec) - kUnixEpochFileTimeSecs;
  return Utc + int64_t(OffsetAt(time_t(unix))) * kTicksPerSec;
}

TFileTime LocalToUtcFileTime(TFileTime Local) {
  // The offset of the instant the local value names: guess with the offset
  // at the value taken as UTC, then correct once with the guess's offset.
  int64_t unix = FloorDiv(Local, kTicksPerSec) - kUnixEpochFileTimeSecs;
  long first = OffsetAt(time_t(unix));
  long second = OffsetAt(time_t(unix - first));
  return Local - int64_t(second) * kTicksPerSec;
}

TDateTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  TFileTime utc = UnixTimeToFileTime(ts.tv_sec) + ts.tv_nsec / 100;
  return FileTimeToDateTime(UtcToLocalFileTime(utc));
}

}  // namespace rtl
