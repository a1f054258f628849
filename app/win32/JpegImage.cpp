// The preview's JPEG decoder over libjpeg.
//
// libjpeg reports a fatal error through error_exit, which must not return.
// Ours longjmps back into DecodeRun, which holds no object with a
// destructor; the frames it jumps over are libjpeg's own (C) frames. The
// decompressor itself is destroyed by DecodeJpeg, which the jump never
// leaves.
#include "app/win32/JpegImage.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>

namespace {

// The cap on libjpeg's working memory (whole-picture coefficient buffers of
// progressive pictures are the big part: 2 bytes per sample at full size,
// whatever the output scale). A 12-megapixel progressive picture needs
// about 40 MB; a header claiming 65535 x 65535 would ask for gigabytes.
const long kMaxWorkMemory = 384L * 1024 * 1024;
// A progressive picture may carry any number of scans, each a pass over
// the whole coefficient buffer; real ones have about ten.
const int kMaxScans = 1000;

struct TErrorTrap {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
};

[[noreturn]] void TrapError(j_common_ptr Info) {
  longjmp(reinterpret_cast<TErrorTrap*>(Info->err)->Jump, 1);
}

// Warnings about damaged data are neither shown nor fatal.
void IgnoreMessage(j_common_ptr) {}

struct TScanLimit {
  jpeg_progress_mgr Mgr;
};

void CheckScans(j_common_ptr Info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(Info);
  if (d->input_scan_number > kMaxScans) ERREXIT(Info, JERR_NOTIMPL);
}

// CMYK samples to blue, green, red, 0xFF. Adobe's writers store the inks
// inverted (255 = no ink), which its marker tells.
void CmykRow(const JSAMPLE* In, uint8_t* Out, JDIMENSION Width, bool Inverted) {
  for (JDIMENSION x = 0; x < Width; ++x, In += 4, Out += 4) {
    unsigned c = In[0], m = In[1], y = In[2], k = In[3];
    if (!Inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    Out[0] = uint8_t(y * k / 255);
    Out[1] = uint8_t(m * k / 255);
    Out[2] = uint8_t(c * k / 255);
    Out[3] = 0xFF;
  }
}

// Everything that can fail inside libjpeg happens here (see the file's
// comment): only plain values live in this frame.
TJpegResult DecodeRun(jpeg_decompress_struct& D, TErrorTrap& Trap, const uint8_t* Data, size_t Size,
                      int Eighths, const TJpegAlloc& Alloc, int& Width, int& Height) {
  if (setjmp(Trap.Jump)) return TJpegResult::BadData;
  jpeg_mem_src(&D, Data, static_cast<unsigned long>(Size));
  jpeg_read_header(&D, TRUE);
  D.scale_num = unsigned(Eighths);
  D.scale_denom = 8;
  const bool cmyk = D.jpeg_color_space == JCS_CMYK || D.jpeg_color_space == JCS_YCCK;
  D.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&D);
  const size_t stride = size_t(D.output_width) * 4;
  if (D.output_height > SIZE_MAX / 2 / stride) return TJpegResult::NoRoom;
  uint8_t* bits = Alloc(int(D.output_width), int(D.output_height), stride);
  if (!bits) return TJpegResult::NoRoom;
  JSAMPARRAY inks =
      cmyk ? (*D.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&D), JPOOL_IMAGE, stride, 1)
           : nullptr;
  while (D.output_scanline < D.output_height) {
    uint8_t* row = bits + size_t(D.output_scanline) * stride;
    if (inks) {
      if (jpeg_read_scanlines(&D, inks, 1) == 1)
        CmykRow(inks[0], row, D.output_width, D.saw_Adobe_marker);
    } else {
      // Several rows at once let the upsampler write straight into them.
      JSAMPROW rows[8];
      const JDIMENSION n = std::min<JDIMENSION>(8, D.output_height - D.output_scanline);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = row + i * stride;
      jpeg_read_scanlines(&D, rows, n);
    }
  }
  jpeg_finish_decompress(&D);
  Width = int(D.output_width);
  Height = int(D.output_height);
  return TJpegResult::Ok;
}

}  // namespace

int JpegScaleEighths(int Percent) {
  return std::clamp((std::max(Percent, 0) * 8 + 99) / 100, 1, 8);
}

TJpegResult DecodeJpeg(const uint8_t* Data, size_t Size, int Eighths, const TJpegAlloc& Alloc,
                       int& Width, int& Height) {
  if (!Data || Size == 0) return TJpegResult::BadData;
  jpeg_decompress_struct d = {};
  TErrorTrap trap;
  d.err = jpeg_std_error(&trap.Mgr);
  trap.Mgr.error_exit = TrapError;
  trap.Mgr.output_message = IgnoreMessage;
  TScanLimit scans = {};
  scans.Mgr.progress_monitor = CheckScans;
  if (setjmp(trap.Jump)) return TJpegResult::BadData;  // creating failed: nothing to free
  jpeg_create_decompress(&d);
  d.mem->max_memory_to_use = kMaxWorkMemory;
  d.progress = &scans.Mgr;
  const TJpegResult r =
      DecodeRun(d, trap, Data, Size, std::clamp(Eighths, 1, 8), Alloc, Width, Height);
  jpeg_destroy_decompress(&d);
  return r;
}

#ifdef _WIN32
// The biggest bitmap made: 1 GiB, 268 megapixels. A header may claim up to
// 65535 x 65535 (16 GiB); past the fit scale only the actual size of such
// a picture gets near this.
const uint64_t kMaxBitmapBytes = uint64_t(1) << 30;

HBITMAP JpegBitmap(const uint8_t* Data, size_t Size, int Eighths, int& Width, int& Height) {
  HBITMAP bmp = nullptr;
  auto alloc = [&](int W, int H, size_t Stride) -> uint8_t* {
    if (uint64_t(Stride) * uint64_t(H) > kMaxBitmapBytes) return nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;  // top down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    return bmp ? static_cast<uint8_t*>(bits) : nullptr;
  };
  if (DecodeJpeg(Data, Size, Eighths, alloc, Width, Height) == TJpegResult::Ok) {
    GdiFlush();
    return bmp;
  }
  if (bmp) DeleteObject(bmp);
  return nullptr;
}
#endif
