// What the processor offers, for the decoders that pick a faster loop at run
// time. Asked of the processor itself (cpuid) the first time a caller wants
// to know: the compiler's own feature test links a start-up routine that
// queries every feature in every process, whether a decoder runs or not.
// x86 and x86-64 with GCC or Clang only; elsewhere nothing is offered.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>

namespace cpu {

// The BMI2 bit shifts and extracts (leaf 7, EBX bit 8).
inline bool HasBmi2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI2) != 0;
}

// Carry-less multiplication and SSE4.1 (leaf 1, ECX bits 1 and 19).
inline bool HasClmulSse41() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}

}  // namespace cpu
#endif
