// The preview's JPEG decoder: output sizes at every scale, colours of
// baseline, progressive, grayscale and CMYK pictures, and damaged input
// failing without harm.
#include "app/win32/JpegImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "tests/app/PicData.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& Name) {
  TMemoryStream m;
  m.LoadFromFile(PicData(Name));
  return m.Bytes();
}

struct TRgb {
  int R, G, B;
};

// A decoded picture in a plain buffer.
struct TDecoded {
  TJpegResult Result = TJpegResult::BadData;
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;

  TRgb At(int X, int Y) const {
    const uint8_t* p = &Pixels[(size_t(Y) * Width + X) * 4];
    return {p[2], p[1], p[0]};
  }
};

TDecoded Decode(const std::vector<uint8_t>& Data, int Eighths) {
  TDecoded d;
  auto alloc = [&](int W, int H, size_t Stride) -> uint8_t* {
    if (Stride != size_t(W) * 4 || Stride * H > (64u << 20)) return nullptr;
    d.Pixels.assign(Stride * H, 0);
    return d.Pixels.data();
  };
  d.Result = DecodeJpeg(Data.data(), Data.size(), Eighths, alloc, d.Width, d.Height);
  return d;
}

bool Near(TRgb A, TRgb B) {
  return std::abs(A.R - B.R) <= 40 && std::abs(A.G - B.G) <= 40 && std::abs(A.B - B.B) <= 40;
}

std::string Show(TRgb C) {
  return std::to_string(C.R) + "," + std::to_string(C.G) + "," + std::to_string(C.B);
}

TEST(JpegImage, ScaleIsTheSmallestEighthNotBelowThePercentage) {
  const struct {
    int Percent, Eighths;
  } rows[] = {{-5, 1}, {0, 1},  {1, 1},  {12, 1}, {13, 2}, {25, 2},  {26, 3}, {50, 4},
              {51, 5}, {62, 5}, {63, 6}, {87, 7}, {88, 8}, {100, 8}, {150, 8}};
  for (const auto& r : rows) EXPECT_EQ(JpegScaleEighths(r.Percent), r.Eighths) << r.Percent;
}

// The quadrant pictures are 67 x 37: red, lime at the top, blue, white
// below, split at x = 34 and y = 18. Each scale M/8 gives ceil(side * M / 8)
// and the colours at the quadrants' centres.
TEST(JpegImage, DecodesEveryKindAtEveryScale) {
  const TRgb rgb[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const TRgb gray[4] = {{54, 54, 54}, {182, 182, 182}, {18, 18, 18}, {255, 255, 255}};
  const struct {
    const char* File;
    const TRgb* Colours;
  } rows[] = {
      {"jpeg_quad_67x37.jpg", rgb},
      {"jpeg_quad_progressive.jpg", rgb},
      {"jpeg_quad_gray.jpg", gray},
      {"jpeg_quad_cmyk.jpg", rgb},
  };
  const int centres[4][2] = {{16, 8}, {50, 8}, {16, 27}, {50, 27}};
  for (const auto& row : rows) {
    const std::vector<uint8_t> data = Bytes(row.File);
    for (int m = 1; m <= 8; ++m) {
      SCOPED_TRACE(std::string(row.File) + " at " + std::to_string(m) + "/8");
      const TDecoded d = Decode(data, m);
      ASSERT_EQ(d.Result, TJpegResult::Ok);
      EXPECT_EQ(d.Width, (67 * m + 7) / 8);
      EXPECT_EQ(d.Height, (37 * m + 7) / 8);
      for (int q = 0; q < 4; ++q) {
        const TRgb c = d.At(centres[q][0] * m / 8, centres[q][1] * m / 8);
        EXPECT_TRUE(Near(c, row.Colours[q])) << "quadrant " << q << ": " << Show(c);
      }
      EXPECT_EQ(d.Pixels[3], 0xFF);  // the fourth byte of a pixel is opaque
    }
  }
}

// Subsampled chroma (4:2:0), with and without JFIF, and an Exif thumbnail
// that is not the picture.
TEST(JpegImage, DecodesTheHeaderTestPictures) {
  for (const char* file : {"jfif_40x24.jpg", "exif_only_40x24.jpg", "jfif_exif_thumb.jpg"}) {
    SCOPED_TRACE(file);
    const TDecoded d = Decode(Bytes(file), 8);
    ASSERT_EQ(d.Result, TJpegResult::Ok);
    EXPECT_EQ(d.Width, 40);
    EXPECT_EQ(d.Height, 24);
    EXPECT_TRUE(Near(d.At(20, 12), {0, 0, 255})) << Show(d.At(20, 12));
  }
}

// Offset of the first start-of-scan marker.
size_t ScanStart(const std::vector<uint8_t>& Data) {
  for (size_t i = 2; i + 1 < Data.size(); ++i)
    if (Data[i] == 0xFF && Data[i + 1] == 0xDA) return i;
  return 0;
}

TEST(JpegImage, DamagedInputFailsWithoutHarm) {
  const std::vector<uint8_t> good = Bytes("jpeg_quad_67x37.jpg");
  const size_t sos = ScanStart(good);
  ASSERT_GT(sos, 100u);
  std::vector<uint8_t> garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
  std::vector<uint8_t> badFrame = good;
  // A frame header whose sampling factors are 0 is not a picture.
  for (size_t i = 2; i + 11 < badFrame.size(); ++i)
    if (badFrame[i] == 0xFF && badFrame[i + 1] == 0xC0) {
      badFrame[i + 11] = 0x00;
      break;
    }
  const struct {
    const char* What;
    std::vector<uint8_t> Data;
  } rows[] = {
      {"empty", {}},
      {"the start marker only", {0xFF, 0xD8}},
      {"garbage", garbage},
      {"a bitmap", Bytes("bmp_24.bmp")},
      {"a GIF", Bytes("gif_640x480_256.gif")},
      {"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"cut before the scan", std::vector<uint8_t>(good.begin(), good.begin() + sos)},
      {"sampling factor 0", badFrame},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    const TDecoded d = Decode(r.Data, 8);
    EXPECT_EQ(d.Result, TJpegResult::BadData);
  }
}

// A picture cut inside its scan shows what was read; the rest is filled.
TEST(JpegImage, ScanCutShortShowsWhatWasRead) {
  const std::vector<uint8_t> good = Bytes("jpeg_quad_67x37.jpg");
  const size_t sos = ScanStart(good);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + sos + (good.size() - sos) / 2);
  const TDecoded d = Decode(cut, 8);
  ASSERT_EQ(d.Result, TJpegResult::Ok);
  EXPECT_EQ(d.Width, 67);
  EXPECT_EQ(d.Height, 37);
  EXPECT_TRUE(Near(d.At(16, 8), {255, 0, 0})) << Show(d.At(16, 8));
}

// The picture with its frame header claiming Width x Height.
std::vector<uint8_t> Claiming(const char* File, int Width, int Height) {
  std::vector<uint8_t> d = Bytes(File);
  for (size_t i = 2; i + 9 < d.size(); ++i)
    if (d[i] == 0xFF && (d[i + 1] == 0xC0 || d[i + 1] == 0xC2)) {
      d[i + 5] = uint8_t(Height >> 8), d[i + 6] = uint8_t(Height);
      d[i + 7] = uint8_t(Width >> 8), d[i + 8] = uint8_t(Width);
      break;
    }
  return d;
}

// A header claiming 60000 x 60000: the output is asked for and refused; a
// progressive picture needs its whole coefficient buffer first (over 20
// GB), beyond the decoder's working memory.
TEST(JpegImage, HugeClaimsFailBeforeTheyCost) {
  const TDecoded baseline = Decode(Claiming("jpeg_quad_67x37.jpg", 60000, 60000), 8);
  EXPECT_EQ(baseline.Result, TJpegResult::NoRoom);
  const TDecoded progressive = Decode(Claiming("jpeg_quad_progressive.jpg", 60000, 60000), 1);
  EXPECT_EQ(progressive.Result, TJpegResult::BadData);
  EXPECT_TRUE(progressive.Pixels.empty());  // failed before the output was asked for
}

// The progressive picture with its last scan (before the end marker)
// repeated Extra times more: libjpeg only warns about a repeated scan.
std::vector<uint8_t> RepeatingLastScan(int Extra) {
  std::vector<uint8_t> d = Bytes("jpeg_quad_progressive.jpg");
  size_t last = 0;
  for (size_t i = 2; i + 1 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == 0xDA) last = i;
  const std::vector<uint8_t> scan(d.begin() + last, d.end() - 2);
  std::vector<uint8_t> out(d.begin(), d.end() - 2);
  for (int n = 0; n <= Extra; ++n) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Each scan of a progressive picture is a pass over all of it; a file of
// endless scans would hold the window for as long.
TEST(JpegImage, EndlessScansAreCutOff) {
  EXPECT_EQ(Decode(RepeatingLastScan(10), 8).Result, TJpegResult::Ok);
  EXPECT_EQ(Decode(RepeatingLastScan(1000), 8).Result, TJpegResult::BadData);
}

TEST(JpegImage, RefusedOutputIsNoRoom) {
  const std::vector<uint8_t> data = Bytes("jpeg_quad_67x37.jpg");
  int w = -1, h = -1, asked = 0;
  auto refuse = [&](int W, int H, size_t) -> uint8_t* {
    asked = W * 1000 + H;
    return nullptr;
  };
  EXPECT_EQ(DecodeJpeg(data.data(), data.size(), 4, refuse, w, h), TJpegResult::NoRoom);
  EXPECT_EQ(asked, 34 * 1000 + 19);
  // The decoder is whole again for the next picture.
  EXPECT_EQ(Decode(data, 4).Result, TJpegResult::Ok);
}

#ifdef _WIN32
TEST(JpegImage, BitmapIsATopDownDibSection) {
  const std::vector<uint8_t> data = Bytes("jpeg_quad_67x37.jpg");
  int w = 0, h = 0;
  HBITMAP bmp = JpegBitmap(data.data(), data.size(), 2, w, h);
  ASSERT_NE(bmp, nullptr);
  DIBSECTION ds = {};
  ASSERT_EQ(GetObjectA(bmp, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(w, 17);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(ds.dsBm.bmWidth, 17);
  EXPECT_EQ(ds.dsBm.bmHeight, 10);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  // Through GDI, rows top down: the top left is red, the bottom right white.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  const COLORREF tl = GetPixel(dc, 2, 1), br = GetPixel(dc, 14, 8);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  EXPECT_TRUE(Near({GetRValue(tl), GetGValue(tl), GetBValue(tl)}, {255, 0, 0}));
  EXPECT_TRUE(Near({GetRValue(br), GetGValue(br), GetBValue(br)}, {255, 255, 255}));

  const std::vector<uint8_t> bmpFile = Bytes("bmp_24.bmp");
  EXPECT_EQ(JpegBitmap(bmpFile.data(), bmpFile.size(), 8, w, h), nullptr);
  const std::vector<uint8_t> huge = Claiming("jpeg_quad_67x37.jpg", 60000, 60000);
  EXPECT_EQ(JpegBitmap(huge.data(), huge.size(), 8, w, h), nullptr);
}
#endif

}  // namespace
