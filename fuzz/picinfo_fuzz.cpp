// The picture-header reader over arbitrary bytes: the GIF, JFIF and BMP
// summaries and the JPEG segment walk. Nothing may be read out of bounds,
// the walk must end, and a summary must be one of the three kinds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/PicInfo.h"
#include "rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream mem;
  if (size) mem.WriteBuffer(data, int64_t(size));
  mem.SetPosition(0);
  TBufferedReader reader(mem, 64);  // small: walks cross refills
  std::string line = PicSummary(reader);
  if (!line.empty() && line.rfind("GIF File:", 0) != 0 && line.rfind("JPEG File:", 0) != 0 &&
      line.rfind("BMP File:", 0) != 0)
    std::abort();
  int width = -1, height = -1;
  if (JpegFrameSize(reader, width, height) &&
      (width < 0 || width > 65535 || height < 0 || height > 65535))
    std::abort();
  return 0;
}
