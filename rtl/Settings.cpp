// The typed readers and writers of TSettings; the store itself (registry or
// INI file) is the platform's.
#include "rtl/Settings.h"

#include <cstdint>

// Value is written only when the whole text parses, so a caller's variable survives a failure.
// Leading blanks are skipped but trailing ones are not: " 12" gives 12 and "12 " fails.
bool TSettings::ParseInteger(const std::string& S, int& Value) {
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  bool negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
  if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    i += 2;
    // Eight digits fill 32 bits, so the shift below loses none. Leading zeros count too:
    // "0x000000001" is refused.
    if (i >= S.size() || S.size() - i > 8) return false;
    uint32_t v = 0;
    for (; i < S.size(); ++i) {
      char c = S[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v << 4 | uint32_t(d);
    }
    // Above 0x7FFFFFFF the digits are the two's complement of a negative.
    int32_t signedV = static_cast<int32_t>(v);
    // The negation is done unsigned because negating INT32_MIN would overflow: "-0xFFFFFFFF" gives
    // 1.
    Value = negative ? static_cast<int32_t>(0u - v) : signedV;
    return true;
  }
  if (i >= S.size()) return false;
  int64_t v = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < '0' || S[i] > '9') return false;
    v = v * 10 + (S[i] - '0');
    // Testing after each digit keeps v from overflowing on long input. 2147483648 must pass here
    // because with a minus it is INT32_MIN; without one the range test below refuses it.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  Value = int(v);
  return true;
}

int TSettings::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  int v;
  // v has no value until the parse succeeds, so it may be read only on that branch.
  return ParseInteger(ReadString(Section, Ident, ""), v) ? v : Default;
}

bool TSettings::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TSettings::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TSettings::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}
