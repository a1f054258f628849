// Calendar arithmetic on TDateTime and the conversions between the time
// bases. Local-time conversions and Now() live with the platform.
//
// A negative TDateTime keeps the class library's convention: the integral
// part counts days before 1899-12-30 and the fraction, taken as a positive
// amount, is the time of day (-1.25 is 1899-12-29 06:00).
#include "rtl/DateTime.h"

#include <cmath>

#include "rtl/Classes.h"

namespace rtl {
namespace {

constexpr int64_t kMSecsPerDayI = 86400000;
constexpr int64_t kTicksPerMSec = 10000;
constexpr int64_t kTicksPerDay = kMSecsPerDayI * kTicksPerMSec;
// Days from 0000-03-01 (proleptic Gregorian) to 1899-12-30.
constexpr int64_t kCivilEpoch1899 = 693899;

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 0000-03-01 for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its very end.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before each month: April, 1, gives
  // 31 and May, 2, gives 61.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days gathered so far before dividing by 365; the last term keeps the final
  // day of an era, doe 146096, in year 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

// Splits a TDateTime into its calendar day (days since 1899-12-30) and
// the milliseconds of the day, rounded to the millisecond.
void Split(TDateTime v, int64_t& day, int64_t& msOfDay) {
  double whole = std::trunc(v);
  double frac = std::fabs(v - whole);
  day = int64_t(whole);
  msOfDay = int64_t(std::llround(frac * kMSecsPerDay));
  if (msOfDay >= kMSecsPerDayI) {  // rounded up to the next midnight
    // The time of day must stay below 86400000, or DecodeTime would report hour 24.
    msOfDay -= kMSecsPerDayI;
    day += 1;
  }
}

// Undoes Split: the time is subtracted for days below zero, so day -1 with 21600000 ms gives
// -1.25.
TDateTime Join(int64_t day, int64_t msOfDay) {
  double frac = double(msOfDay) / kMSecsPerDay;
  return day >= 0 ? double(day) + frac : double(day) - frac;
}

// Rounds down where / would truncate toward zero, so stamps before 1601 still get a non-negative
// time of day: tick -1 falls on day -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& DateTime) {
  // The month is checked before the day because DaysInMonth indexes its table with month - 1.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInMonth(Year, Month))
    return false;
  DateTime = double(DaysFromCivil(Year, Month, Day) - kCivilEpoch1899);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  Time = double(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime v;
  if (!TryEncodeDate(Year, Month, Day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime v;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, v))
    throw EConvertError("Invalid argument to time encode");
  return v;
}

void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day) {
  int64_t day, ms;
  Split(DateTime, day, ms);
  CivilFromDays(day + kCivilEpoch1899, Year, Month, Day);
}

void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec) {
  int64_t day, ms;
  Split(DateTime, day, ms);
  MSec = int(ms % 1000);
  Sec = int(ms / 1000 % 60);
  Min = int(ms / 60000 % 60);
  Hour = int(ms / 3600000);
}

TDateTime FileTimeToDateTime(TFileTime FileTime) {
  int64_t day = FloorDiv(FileTime, kTicksPerDay);
  // Ticks below a millisecond are dropped here, so a stamp may come back from TDateTime slightly
  // earlier.
  int64_t ms = (FileTime - day * kTicksPerDay) / kTicksPerMSec;
  return Join(day - kFileTimeEpochDays, ms);
}

TFileTime DateTimeToFileTime(TDateTime DateTime) {
  int64_t day, ms;
  Split(DateTime, day, ms);
  return (day + kFileTimeEpochDays) * kTicksPerDay + ms * kTicksPerMSec;
}

TFileTime UnixTimeToFileTime(int64_t UnixSeconds) {
  return (UnixSeconds + kUnixEpochFileTimeSecs) * 10000000LL;
}

bool DosDateTimeToDateTime(uint32_t Dos, TDateTime& DateTime) {
  int year = int(Dos >> 25) + 1980;
  int month = int(Dos >> 21) & 15;
  int day = int(Dos >> 16) & 31;
  int hour = int(Dos >> 11) & 31;
  int min = int(Dos >> 5) & 63;
  int sec = int(Dos & 31) * 2;
  TDateTime d, t;
  // Zero fails here since month 0 is refused; a seconds field of 30 or 31 becomes 60 or 62 and is
  // refused too.
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, 0, t)) return false;
  // Plain addition is right because a year from 1980 on makes d positive.
  DateTime = d + t;
  return true;
}

uint32_t DateTimeToDosDateTime(TDateTime DateTime) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(DateTime, y, mo, d);
  DecodeTime(DateTime, h, mi, s, ms);
  // Seven bits hold the year, up to 1980 + 127 = 2107; a valid date has a nonzero month, so 0
  // cannot be mistaken for one.
  if (y < 1980 || y > 2107) return 0;  // not representable
  uint32_t date = uint32_t((y - 1980) << 9 | mo << 5 | d);
  // Seconds are kept in steps of two: 59 is stored as 29 and reads back as 58.
  uint32_t time = uint32_t(h << 11 | mi << 5 | s / 2);
  return date << 16 | time;
}

}  // namespace rtl
