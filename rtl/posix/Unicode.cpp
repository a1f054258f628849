/*
 * Converts byte strings to UTF-16 and back, and maps case through ICU. One validity check decides
 * how the bytes are read, and that answer is passed along as a flag so that the way back produces
 * the same encoding.
 */
#include "rtl/posix/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace rtl::detail {

bool IsValidUtf8(std::string_view S) {
  const auto* p = reinterpret_cast<const uint8_t*>(S.data());
  size_t n = S.size(), i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so leaving them out here spares
    // two-byte sequences a later check.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (n - i < size_t(len)) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += size_t(len);
  }
  return true;
}

std::u16string ToUtf16(std::string_view S, bool* Utf8) {
  bool utf8 = IsValidUtf8(S);
  if (Utf8) *Utf8 = utf8;
  std::u16string out;
  if (!utf8) {
    out.reserve(S.size());
    // Latin-1 bytes equal their code points; the cast keeps those from 0x80 up from sign-extending
    // where char is signed.
    for (char c : S) out.push_back(char16_t(uint8_t(c)));
    return out;
  }
  // UTF-16 never needs more units than UTF-8 has bytes: even a four-byte sequence gives two.
  out.resize(S.size());
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &len, S.data(),
                int32_t(S.size()), &err);
  out.resize(U_SUCCESS(err) ? size_t(len) : 0);
  return out;
}

std::string FromUtf16(const std::u16string& S, bool Utf8) {
  std::string out;
  if (!Utf8) {
    out.reserve(S.size());
    for (char16_t c : S) out.push_back(c < 0x100 ? char(c) : '?');
    return out;
  }
  // One unit takes at most three bytes, and a surrogate pair four for its two units.
  out.resize(S.size() * 3);
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(S.data()),
              int32_t(S.size()), &err);
  out.resize(U_SUCCESS(err) ? size_t(len) : 0);
  return out;
}

std::string MapCase(std::string_view S, CaseMap Map) {
  bool utf8;
  std::u16string src = ToUtf16(S, &utf8);
  if (!utf8) {
    // Single-byte text keeps its length: simple mappings that stay inside
    // Latin-1, other characters unchanged.
    std::string out(S);
    for (char& c : out) {
      UChar32 u = uint8_t(c);
      UChar32 m = Map == CaseMap::Upper   ? u_toupper(u)
                  : Map == CaseMap::Lower ? u_tolower(u)
                                          : u_foldCase(u, U_FOLD_CASE_DEFAULT);
      // 0xE9 becomes 0xC9 in upper case, but 0xFF maps to U+0178, which does not fit in a byte, so
      // it stays.
      if (m < 0x100) c = char(m);
    }
    return out;
  }
  // Case mapping may lengthen the text (German sharp s becomes "SS").
  std::u16string dst(src.size() * 3 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  auto* d = reinterpret_cast<UChar*>(dst.data());
  auto* s = reinterpret_cast<const UChar*>(src.data());
  int32_t cap = int32_t(dst.size()), n = int32_t(src.size()), len = 0;
  // Upper and Lower follow the default locale, so under Turkish "i" gets a dotted capital; Fold
  // takes no locale.
  switch (Map) {
    case CaseMap::Upper: len = u_strToUpper(d, cap, s, n, uloc_getDefault(), &err); break;
    case CaseMap::Lower: len = u_strToLower(d, cap, s, n, uloc_getDefault(), &err); break;
    case CaseMap::Fold: len = u_strFoldCase(d, cap, s, n, U_FOLD_CASE_DEFAULT, &err); break;
  }
  if (U_FAILURE(err)) return std::string(S);
  dst.resize(size_t(len));
  return FromUtf16(dst, utf8);
}

}  // namespace rtl::detail
