// JPEG pictures for the preview, decoded through libjpeg at a reduced scale.
//
// libjpeg scales while it decodes, by M/8 for M = 1..8: an output side is
// ceil(side * M / 8). Decoding a big picture at the scale it is drawn
// skips most of the inverse DCT and the colour conversion, and the bitmap
// is a fraction of the full size.
//
// Output: 32 bits per pixel, blue, green, red, then 0xFF, rows top down
// (the layout of a top-down 32-bit DIB section). Grayscale, YCbCr and RGB
// pictures are converted by libjpeg; CMYK and YCCK ones (Adobe's inverted
// CMYK or plain) are converted here. Progressive and arithmetic-coded
// pictures are read like baseline ones.
//
// Damage. A libjpeg error (not a JPEG, no picture in the file, an
// unsupported colour space or precision, memory beyond the cap) is turned
// into a failed decode; no state outlives the call. Corrupt or missing
// entropy-coded data is only a warning: libjpeg fills what it cannot read
// and the picture counts as decoded, as the platform's decoder shows what
// it can of a damaged file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

// The scale in eighths (1..8) that decodes a picture at or just above
// Percent of its size: the smallest M with M / 8 >= Percent / 100.
int JpegScaleEighths(int Percent);

enum class TJpegResult {
  Ok,
  BadData,  // not a JPEG, or one libjpeg cannot decode
  NoRoom,   // the output was refused (the allocator returned nullptr)
};

// Gives the output picture's memory: Height rows of Stride bytes
// (Stride = Width * 4), top row first; nullptr refuses the size. It must
// not throw; what it returns stays the caller's, filled only partly when
// the decode fails midway.
using TJpegAlloc = std::function<uint8_t*(int Width, int Height, size_t Stride)>;

// Decodes Size bytes at Data at Eighths / 8 (clamped to 1..8) of the
// picture's size. On Ok, Width and Height are the output's size.
TJpegResult DecodeJpeg(const uint8_t* Data, size_t Size, int Eighths, const TJpegAlloc& Alloc,
                       int& Width, int& Height);

#ifdef _WIN32
// The same into a new top-down 32-bit DIB section, which the caller
// deletes; nullptr on any failure, and for a bitmap over 1 GiB.
HBITMAP JpegBitmap(const uint8_t* Data, size_t Size, int Eighths, int& Width, int& Height);
#endif
