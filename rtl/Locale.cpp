#include "rtl/Locale.h"

#include <cmath>

namespace rtl {

std::string DateTimeToStr(TDateTime DateTime) {
  std::string s = DateToStr(DateTime);
  // Exactly midnight (to the millisecond) shows the date alone.
  double frac = std::fabs(DateTime - std::trunc(DateTime));
  if (std::llround(frac * kMSecsPerDay) % 86400000 != 0) {
    s.push_back(' ');
    s.append(TimeToStr(DateTime));
  }
  return s;
}

}  // namespace rtl
