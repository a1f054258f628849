// Calendar arithmetic and the conversions between time bases.
#include <gtest/gtest.h>

#include "rtl/Classes.h"
#include "rtl/DateTime.h"

namespace {

TEST(DateTime, EncodeAndDecode) {
  // A date is a count of days from 1899-12-30 and the time of day is its fraction, so 1900-01-01
  // is 2 and noon is 0.5. 1900 was no leap year, hence the throw for its 29 February.
  EXPECT_EQ(rtl::EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(rtl::EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(rtl::EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(rtl::EncodeDate(1980, 1, 1), 29221.0);
  EXPECT_EQ(rtl::EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_THROW(rtl::EncodeDate(1900, 2, 29), EConvertError);
  EXPECT_THROW(rtl::EncodeTime(24, 0, 0, 0), EConvertError);
  // One success is followed by two refusals, so the value left at the end shows that a refused
  // date does not touch the output.
  TDateTime keep = 7;
  EXPECT_TRUE(rtl::TryEncodeDate(2000, 2, 29, keep));
  EXPECT_FALSE(rtl::TryEncodeDate(2023, 4, 31, keep));
  EXPECT_FALSE(rtl::TryEncodeDate(0, 1, 1, keep));
  EXPECT_EQ(keep, rtl::EncodeDate(2000, 2, 29));

  // Every day of a span of four centuries round-trips.
  int y, m, d;
  // The range runs from 1801 to 2201, so it crosses 1900, 2100 and 2200, which have no leap day,
  // and 2000, which has one.
  for (int day = -36000; day < 110000; day += 1) {
    rtl::DecodeDate(day, y, m, d);
    ASSERT_EQ(rtl::EncodeDate(y, m, d), double(day)) << y << "-" << m << "-" << d;
  }
  // Before 1899-12-30 the fraction is still the time of day.
  int h, mi, s, ms;
  rtl::DecodeDate(-1.25, y, m, d);
  rtl::DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, mi, s, ms}),
            (std::vector<int>{1899, 12, 29, 6, 0, 0, 0}));
  // Rounding to the millisecond may carry into the next day.
  rtl::DecodeTime(rtl::EncodeDate(2001, 1, 1) - 1e-10, h, mi, s, ms);
  // 1e-10 of a day is about 9 microseconds, which rounds up to midnight. Date and time are decoded
  // by separate calls and must both carry, or the result would be midnight of the day before.
  rtl::DecodeDate(rtl::EncodeDate(2001, 1, 1) - 1e-10, y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d, h, mi, s, ms}), (std::vector<int>{2001, 1, 1, 0, 0, 0, 0}));
  rtl::DecodeTime(rtl::EncodeTime(23, 59, 58, 999), h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{h, mi, s, ms}), (std::vector<int>{23, 59, 58, 999}));
}

TEST(DateTime, FileTimeAndUnixTime) {
  EXPECT_EQ(rtl::UnixTimeToFileTime(0), 116444736000000000LL);
  EXPECT_EQ(rtl::DateTimeToFileTime(0), rtl::kFileTimeEpochDays * 864000000000LL);
  TFileTime t = rtl::UnixTimeToFileTime(1700000000);  // 2023-11-14 22:13:20 UTC
  TDateTime v = rtl::FileTimeToDateTime(t);
  EXPECT_EQ(v, rtl::EncodeDate(2023, 11, 14) + rtl::EncodeTime(22, 13, 20, 0));
  EXPECT_EQ(rtl::DateTimeToFileTime(v), t);
  // 1230000 ticks of 100 ns are 123 whole milliseconds, which come back exactly although the value
  // passes through a floating-point day count.
  EXPECT_EQ(rtl::DateTimeToFileTime(rtl::FileTimeToDateTime(t + 1230000)), t + 1230000);
  EXPECT_EQ(rtl::FileTimeToDateTime(rtl::UnixTimeToFileTime(-86400)),
            rtl::EncodeDate(1969, 12, 31));
}

TEST(DateTime, DosDateTime) {
  struct Case {
    uint32_t dos;
    int y, m, d, h, mi, s;
  };
  // In 0x5A3C7B9D the high word holds year 45 after 1980, month 1 and day 28; the low word holds
  // hour 15, minute 28 and 29 two-second steps, which are 58 seconds.
  for (Case c : {Case{0x00210000, 1980, 1, 1, 0, 0, 0}, Case{0x5A3C7B9D, 2025, 1, 28, 15, 28, 58},
                 Case{0xFF9FBF7D, 2107, 12, 31, 23, 59, 58}}) {
    TDateTime v;
    ASSERT_TRUE(rtl::DosDateTimeToDateTime(c.dos, v)) << std::hex << c.dos;
    EXPECT_EQ(v, rtl::EncodeDate(c.y, c.m, c.d) + rtl::EncodeTime(c.h, c.mi, c.s, 0));
    EXPECT_EQ(rtl::DateTimeToDosDateTime(v), c.dos);
  }
  TDateTime keep = 3;
  // In order: month 0, day 0, month 13, second 60, hour 24, minute 60, and day 0 of February.
  for (uint32_t bad : {0u, 0x00200000u, 0x01A10000u, 0x00210000u | 30u, 0x00210000u | (24u << 11),
                       0x00210000u | (60u << 5), 0x00400000u}) {
    EXPECT_FALSE(rtl::DosDateTimeToDateTime(bad, keep)) << std::hex << bad;
  }
  EXPECT_EQ(keep, 3);
  // Odd seconds round down to the two-second step; before 1980 is not a DOS time.
  EXPECT_EQ(rtl::DateTimeToDosDateTime(rtl::EncodeDate(1980, 1, 1) + rtl::EncodeTime(0, 0, 5, 0)),
            0x00210002u);
  // Zero works as the mark for no DOS time because its month is 0, which the decoder refuses
  // above.
  EXPECT_EQ(rtl::DateTimeToDosDateTime(rtl::EncodeDate(1979, 12, 31)), 0u);
}

TEST(DateTime, LocalConversionsInvertEachOther) {
  for (int64_t unix : {0LL, 946684800LL, 1700000000LL, 1719835200LL /* a summer */}) {
    // The odd ticks show that the part below a second survives both ways. The instants lie in
    // winter and summer, away from the hour that repeats when clocks go back, where one local time
    // stands for two UTC times.
    TFileTime utc = rtl::UnixTimeToFileTime(unix) + 1234567;
    EXPECT_EQ(rtl::LocalToUtcFileTime(rtl::UtcToLocalFileTime(utc)), utc) << unix;
  }
}

}  // namespace
