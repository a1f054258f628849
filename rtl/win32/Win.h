// <windows.h> for the Win32 implementation files, with the macros that
// would rename our functions taken back.
#pragma once

#include <windows.h>

#ifdef ReplaceFile
#undef ReplaceFile
#endif

#include <cstdint>

#include "rtl/DateTime.h"

namespace rtl::detail {

inline TFileTime FromFILETIME(const FILETIME& f) {
  return TFileTime((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

inline FILETIME ToFILETIME(TFileTime t) {
  FILETIME f;
  f.dwLowDateTime = DWORD(uint64_t(t) & 0xFFFFFFFFu);
  f.dwHighDateTime = DWORD(uint64_t(t) >> 32);
  return f;
}

}  // namespace rtl::detail
