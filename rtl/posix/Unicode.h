// Single-byte text as the POSIX side reads it: UTF-8 when the bytes form
// valid UTF-8, else Latin-1 (each byte one character).
#pragma once

#include <string>
#include <string_view>

#include <unicode/utypes.h>

namespace rtl::detail {

bool IsValidUtf8(std::string_view S);
// The text as UTF-16; Utf8 receives how the bytes were read.
std::u16string ToUtf16(std::string_view S, bool* Utf8 = nullptr);
// Back to bytes: UTF-8, or Latin-1 ('?' for what Latin-1 cannot hold).
std::string FromUtf16(const std::u16string& S, bool Utf8);

enum class CaseMap { Upper, Lower, Fold };
// Case mapping in the default locale, keeping the text's encoding.
std::string MapCase(std::string_view S, CaseMap Map);

}  // namespace rtl::detail
