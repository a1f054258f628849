// The RTF reader over arbitrary bytes, in both text codings: it must end,
// stay in bounds and raise nothing; UTF-8 output must be valid UTF-8, and
// text written by the writer must read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Rtf.h"

namespace {

bool ValidUtf8(const std::string& S) {
  for (size_t i = 0; i < S.size();) {
    const uint8_t b = uint8_t(S[i]);
    const size_t n = b < 0x80                ? 0
                     : b >= 0xC2 && b < 0xE0 ? 1
                     : b >= 0xE0 && b < 0xF0 ? 2
                     : b >= 0xF0 && b < 0xF5 ? 3
                                             : 4;
    if (n == 4 || i + n >= S.size() + (n == 0)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((uint8_t(S[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Lines ended by CR, LF or CR LF, all as CR LF (how the reader gives them).
std::string CrLf(std::string_view S) {
  std::string out;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\r' || S[i] == '\n') {
      if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += S[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string rich = "{\\rtf1 " + std::string(in) + "}";
  (void)RichToText(in, TTextCoding::Ansi);
  (void)RichToText(rich, TTextCoding::Ansi);
  const std::string utf8 = RichToText(rich, TTextCoding::Utf8);
  if (!ValidUtf8(utf8)) std::abort();
  // Any text, written and read again, is the same text (Ansi keeps bytes).
  if (RichToText(TextToRich(in, TTextCoding::Ansi), TTextCoding::Ansi) != CrLf(in)) std::abort();
  return 0;
}
