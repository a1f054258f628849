// Locale services: key collation, date formatting and the time-zone bias.
//
// Collation is the platform's user locale: on Windows CompareStringA with
// LOCALE_USER_DEFAULT (NORM_IGNORECASE for the case-blind form); on POSIX an
// ICU collator for the default locale at secondary strength (case-blind) or
// tertiary strength. Both give a total order in which a difference of letter
// case ranks below every other difference. Text is single-byte: on POSIX the
// bytes are taken as UTF-8 when they form valid UTF-8, else as Latin-1.
#pragma once

#include <string>
#include <string_view>

#include "rtl/DateTime.h"

namespace rtl {

// <0, 0, >0 as A sorts before, equal to, or after B.
int CollateCompare(std::string_view A, std::string_view B, bool IgnoreCase);
// A byte string whose memcmp order equals CollateCompare's (equal keys for
// equal strings). Useful for sorting many keys once.
std::string CollateSortKey(std::string_view S, bool IgnoreCase);
// True when CollateCompare orders text of printable ASCII (0x20-0x7E) from
// per-character weights taken from the collator instead of calling it, with
// the same results (POSIX, a collation without tailoring). For tests and
// diagnostics; the results never depend on it.
bool CollateHasAsciiTable();
// True when the collator maps no text of printable ASCII alone through a
// contraction or an expansion: what the weight table takes for granted of
// a collation without tailoring. Slow (it enumerates every mapping of the
// collation); for tests.
bool CollateAsciiMapsSingly();
// True when two texts of printable ASCII can be equal under CollateCompare
// (either strength) only if they are of one length and differ at most in
// the case of ASCII letters. Cheap: it takes no weight table. False where
// that is not known (on Windows, whose word sort ignores hyphens).
bool CollateFoldsAsciiCase();

// A text that changes whenever the order CollateCompare gives may change:
// POSIX the ICU version, the collation locale and the collator's version;
// Windows the user locale and the version of its sorting tables. Empty
// when the platform does not tell.
std::string CollationIdentity();

// Upper / lower case of single-byte text in the user's code page.
std::string AnsiUpperCase(std::string_view S);
std::string AnsiLowerCase(std::string_view S);
// Case-blind comparison by the user's collation (AnsiCompareText).
inline int AnsiCompareText(std::string_view A, std::string_view B) {
  return CollateCompare(A, B, true);
}
inline bool AnsiSameText(std::string_view A, std::string_view B) {
  return CollateCompare(A, B, true) == 0;
}

// UTF-16 text (as resources store it) as the platform's single-byte text:
// the ANSI code page on Windows, where a character it lacks becomes "?"
// (never a look-alike), UTF-8 on POSIX (an unpaired surrogate becomes "?").
std::string WideToText(std::u16string_view S);

// The user's short date followed by a space and the long time; the time is
// left out when the value is exactly midnight.
std::string DateTimeToStr(TDateTime DateTime);
std::string DateToStr(TDateTime DateTime);  // short date alone
std::string TimeToStr(TDateTime DateTime);  // long time alone

// Minutes to add to local time to get UTC now (UTC = local + bias), as the
// Windows TIME_ZONE_INFORMATION reports it including daylight saving.
int TimeZoneBias();

}  // namespace rtl
