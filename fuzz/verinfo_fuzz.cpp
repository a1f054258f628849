// The version-resource reader over arbitrary bytes, in both block forms and
// as the resource of a PE/NE image. Nothing may be read out of bounds, no
// walk may run forever, and no value may be longer than the bytes it came
// from (a UTF-8 character from two bytes is at most three).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/VersionInfo.h"

namespace {

void Check(const TVersionInfoResource& Info, size_t Size) {
  for (int i = 0; i < TVersionInfoResource::kStringCount; ++i)
    if (Info.GetVersionString(i).size() > 2 * Size) std::abort();
  if (Info.FileVersion().size() > 23 || Info.ProductVersion().size() > 23) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVersionInfoResource info;
  for (bool wide : {true, false}) {
    info.Parse(data, size, wide);
    Check(info, size);
  }
  TMemoryStream mem;
  if (size) mem.WriteBuffer(data, int64_t(size));
  mem.SetPosition(0);
  TBufferedReader reader(mem, 1024);
  info.Read(reader);
  Check(info, size);
  return 0;
}
