// TDateTime: days since 1899-12-30 00:00 as a double, the fraction being the
// time of day. FILETIME-style stamps: 100-ns ticks since 1601-01-01 UTC.
// DOS date-time: date in the high 16 bits (year-1980 <<9 | month <<5 | day),
// time in the low 16 (hour <<11 | minute <<5 | second/2).
#pragma once

#include <cstdint>

using TDateTime = double;
using TFileTime = int64_t;  // 100-ns ticks since 1601-01-01 00:00 UTC

namespace rtl {

constexpr double kMSecsPerDay = 86400000.0;
// Days from 1601-01-01 to 1899-12-30.
constexpr int64_t kFileTimeEpochDays = 109205;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochFileTimeSecs = 11644473600LL;

// False for an impossible date or time; DateTime is then left unchanged.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& DateTime);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
TDateTime EncodeDate(int Year, int Month, int Day);  // throws EConvertError
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec);

// Both directions keep the time base (UTC stays UTC).
TDateTime FileTimeToDateTime(TFileTime FileTime);
TFileTime DateTimeToFileTime(TDateTime DateTime);
TFileTime UnixTimeToFileTime(int64_t UnixSeconds);

// DOS date-time <-> TDateTime (no time-zone change). An impossible DOS value
// decodes to false.
bool DosDateTimeToDateTime(uint32_t Dos, TDateTime& DateTime);
uint32_t DateTimeToDosDateTime(TDateTime DateTime);

// Local-time conversions use the platform's time-zone rules for the instant.
TFileTime UtcToLocalFileTime(TFileTime Utc);
TFileTime LocalToUtcFileTime(TFileTime Local);

// The current local time.
TDateTime Now();

}  // namespace rtl
