// The PE/NE resource reader over arbitrary bytes: headers, the string
// tables and resources by number and by name. Nothing may be read out of
// bounds, no walk may run forever, and no resource may come back larger
// than the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/ExeResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream mem;
  if (size) mem.WriteBuffer(data, int64_t(size));
  mem.SetPosition(0);
  TBufferedReader reader(mem, 1024);
  TExeResources res(reader);
  std::string text;
  for (uint16_t id : {1, 2, 3, 4, 17, 0xFFFF}) {
    if (res.LoadString(id, text) && text.size() > size) std::abort();
  }
  std::vector<uint8_t> bytes;
  const TResId types[] = {TResId(kRtVersion), TResId(kRtString), TResId("CUSTOM")};
  const TResId names[] = {TResId(1), TResId(2), TResId("Thing")};
  for (const TResId& t : types)
    for (const TResId& n : names)
      if (res.Find(t, n, bytes) && bytes.size() > size) std::abort();
  return 0;
}
