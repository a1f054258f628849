// The preview's load of a big JPEG (Windows, under Wine): the picture
// decoded by libjpeg at the scale of the preview against the platform's
// picture decoder (OleLoadPicture, the whole picture rendered into a
// bitmap), both from the same bytes in memory, both ending in a bitmap
// the preview can draw. The best wall time of several runs counts.
//
// Usage: jpeg_preview_bench FILE.jpg [VIEW_W VIEW_H [RUNS]]   (default 500 300 5)
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/PicInfo.h"
#include "app/win32/JpegImage.h"
#include "app/win32/Picture.h"
#include "rtl/Streams.h"

namespace {

// Best milliseconds of Runs calls of Load, which returns the bitmap made.
double Best(int Runs, const std::function<HBITMAP(int&, int&)>& Load, int& W, int& H) {
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    HBITMAP bmp = Load(W, H);
    const auto t1 = std::chrono::steady_clock::now();
    if (!bmp) return -1;
    DeleteObject(bmp);
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jpeg_preview_bench FILE.jpg [VIEW_W VIEW_H [RUNS]]\n");
    return 2;
  }
  const int viewW = argc > 3 ? std::atoi(argv[2]) : 500,
            viewH = argc > 3 ? std::atoi(argv[3]) : 300;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  OleInitialize(nullptr);
  TMemoryStream file;
  file.LoadFromFile(argv[1]);
  const std::vector<uint8_t>& data = file.Bytes();
  int picW = 0, picH = 0;
  if (!JpegFrameSize(argv[1], picW, picH)) {
    std::fprintf(stderr, "%s: no JPEG frame\n", argv[1]);
    return 1;
  }
  const int percent = PreviewScaleRatio(viewW, viewH, picW, picH);
  const int eighths = JpegScaleEighths(percent);
  int w = 0, h = 0;
  auto jpeg = [&](int Eighths) {
    return [&, Eighths](int& W, int& H) {
      return JpegBitmap(data.data(), data.size(), Eighths, W, H);
    };
  };
  const double fit = Best(runs, jpeg(eighths), w, h);
  std::printf("picture %dx%d, view %dx%d: fit %d%%, libjpeg at %d/8 -> %dx%d\n", picW, picH, viewW,
              viewH, percent, eighths, w, h);
  const double full = Best(runs, jpeg(8), w, h);
  const double ole = Best(
      runs, [&](int& W, int& H) { return PlatformPicture(data, W, H); }, w, h);
  std::printf("libjpeg at the fit scale   %9.1f ms\n", fit);
  std::printf("libjpeg whole (8/8)        %9.1f ms\n", full);
  std::printf("OleLoadPicture + render    %9.1f ms   (%dx%d)\n", ole, w, h);
  if (fit > 0 && ole > 0)
    std::printf("ratio OleLoadPicture / libjpeg at the fit scale: %.1f\n", ole / fit);
  if (full > 0 && ole > 0) std::printf("ratio OleLoadPicture / libjpeg whole: %.1f\n", ole / full);
  return fit > 0 && ole > 0 ? 0 : 1;
}
