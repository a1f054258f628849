// Pictures through the platform's own decoder (the preview's BMP files).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// The picture in Bytes as a bitmap compatible with the screen, Width x
// Height pixels; nullptr when the platform cannot read it. The caller
// deletes the bitmap. COM must be initialised on the calling thread.
HBITMAP PlatformPicture(const std::vector<uint8_t>& Bytes, int& Width, int& Height);
