// Picture summaries from real headers (tests/app/data, made by
// make_pictures.py), damaged and unusual headers as bytes, and the
// preview's decisions.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/PicInfo.h"
#include "rtl/FileSys.h"
#include "rtl/Streams.h"
#include "tests/app/PicData.h"
#include "tests/common/TestUtil.h"

namespace {

// Each file is checked twice, independently: getPicInfo gives the text and JpegFrameSize the size,
// so exif_only_40x24.jpg can have an empty summary and still a 40x24 frame.
TEST(PicInfo, SummariesOfRealPictures) {
  struct Case {
    const char* file;
    const char* summary;
    int width, height;  // JpegFrameSize; 0: not a JPEG
  } cases[] = {
      {"gif_640x480_256.gif", "GIF File:          640x480 256 colors", 0, 0},
      {"gif_640x480_2.gif", "GIF File:          640x480 2 colors", 0, 0},
      {"jfif_40x24.jpg", "JPEG File:         40x24 16M colors", 40, 24},
      {"jfif_progressive.jpg", "JPEG File:         40x24 16M colors", 40, 24},
      // The thumbnail's 8x8 frame comes first in the file.
      {"jfif_exif_thumb.jpg", "JPEG File:         40x24 16M colors", 40, 24},
      // No JFIF segment right after the start: no summary, but a size.
      {"exif_only_40x24.jpg", "", 40, 24},
      {"bmp_24.bmp", "BMP File:          4x3 16777216 colors", 0, 0},
      {"bmp_32.bmp", "BMP File:          4x3 4294967296 colors", 0, 0},
      {"bmp_1.bmp", "BMP File:          4x3 2 colors", 0, 0},
      {"bmp_topdown.bmp", "BMP File:          4x3 16777216 colors", 0, 0},
      {"bmp_os2.bmp", "BMP File:          4x3 16777216 colors", 0, 0},
      {"make_pictures.py", "", 0, 0},
      {"missing.gif", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(getPicInfo(PicData(c.file)), c.summary);
    // Zeros are also the expected values where no frame is found, so a call that returns false
    // must not leave a partial size behind.
    int w = 0, h = 0;
    EXPECT_EQ(JpegFrameSize(PicData(c.file), w, h), c.width != 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

// Runs PicSummary on bytes held in memory, so a damaged header needs no file of its own. An empty
// input skips the write and gives the reader a stream without any bytes.
std::string Summary(const std::string& Bytes) {
  TMemoryStream m;
  if (!Bytes.empty()) m.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // Writing leaves the position behind the last byte; without going back to 0 the reader would
  // start at the end and find no header.
  m.SetPosition(0);
  TBufferedReader r(m, 16);  // small: the walks cross buffer refills
  return PicSummary(r);
}

// Takes the bytes as numbers, so zeros and values above 127 can stand in the list; a plain literal
// turned into a string would end at its first zero.
std::string S(std::initializer_list<int> B) { return std::string(B.begin(), B.end()); }

// The explicit length 5 keeps the zero that ends the name. The segment length 16 counts its own
// two bytes: 2 + 5 for the name + 9 that follow.
const std::string kJfif =
    S({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + std::string("JFIF\0", 5) + S({1, 1, 0, 0, 1, 0, 1, 0, 0});
// SOF0 of 1024 x 768, 3 components (+ the component bytes).
const std::string kFrame1024x768 =
    S({0xFF, 0xC0, 0, 17, 8, 0x03, 0x00, 0x04, 0x00, 3}) + std::string(9, '\1');
// A segment whose bytes hold what a byte scan would take for a 16 x 16 frame.
const std::string kFakeFrameInside = S({0xFF, 0xE1, 0, 12, 0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16, 3});

// Builds the shortest BMP start that still gets a summary: 2 + 28 = 30 bytes, with the fields that
// are not set left at zero. The "bmp too short" case cuts it to 29 and expects nothing.
std::string Bmp(uint32_t HeaderSize, int32_t Width, int32_t Height, int Bits) {
  std::string b = "BM" + std::string(28, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    // Lowest byte first, whatever the machine's own order: 70000 is 0x00011170 and is stored as 70
    // 11 01 00.
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  put32(14, HeaderSize);
  // The casts keep the bit pattern of a negative size, so a height of -70000 is stored as
  // 0xFFFEEE90 and the summary must show it as 70000.
  put32(18, uint32_t(Width));
  put32(22, uint32_t(Height));
  b[28] = char(Bits);
  return b;
}

// An empty summary means the header was refused. In the GIF case the bytes 0x80, 2 give 2 * 256 +
// 128 = 640. A JPEG frame holds the height before the width, so 0, 9, 0, 7 reads as 7x9. The most
// negative height has a magnitude of 2147483648, one more than a signed 32-bit integer holds, and
// 255 bits per pixel need 2 to the power 255 written out in full.
TEST(PicInfo, HeadersAsBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* summary;
  } cases[] = {
      {"gif 640x480 F7", "GIF89a" + S({0x80, 2, 0xE0, 1, 0xF7}),
       "GIF File:          640x480 256 colors"},
      {"gif too short", "GIF89a" + S({0x80, 2, 0xE0, 1}), ""},
      {"jfif frame", kJfif + kFrame1024x768, "JPEG File:         1024x768 16M colors"},
      {"frame inside a segment is skipped", kJfif + kFakeFrameInside + kFrame1024x768,
       "JPEG File:         1024x768 16M colors"},
      {"DHT, JPG and DAC are no frames; SOF15 is",
       kJfif + S({0xFF, 0xC4, 0, 7, 0, 1, 0, 1, 0}) + S({0xFF, 0xC8, 0, 7, 0, 2, 0, 2, 0}) +
           S({0xFF, 0xCC, 0, 7, 0, 3, 0, 3, 0}) + S({0xFF, 0xCF, 0, 11, 8, 0, 9, 0, 7, 1, 0, 0, 0}),
       "JPEG File:         7x9 16M colors"},
      {"fill bytes and a restart marker", kJfif + S({0xFF, 0xFF, 0xFF, 0xD0}) + kFrame1024x768,
       "JPEG File:         1024x768 16M colors"},
      {"scan before any frame", kJfif + S({0xFF, 0xDA, 0, 2}) + kFrame1024x768, ""},
      {"end of image before any frame", kJfif + S({0xFF, 0xD9}) + kFrame1024x768, ""},
      {"frame cut short", kJfif + kFrame1024x768.substr(0, 9), ""},
      {"segment length below 2", kJfif + S({0xFF, 0xE2, 0, 1}) + kFrame1024x768, ""},
      {"segment longer than the file", kJfif + S({0xFF, 0xE2, 0xFF, 0xFF}) + kFrame1024x768, ""},
      {"no JFIF name", kJfif.substr(0, 6) + "JFXX" + kJfif.substr(10) + kFrame1024x768, ""},
      {"bmp 32-bit sizes", Bmp(40, 70000, -70000, 8), "BMP File:          70000x70000 256 colors"},
      {"bmp most negative height", Bmp(40, 1, INT32_MIN, 1),
       "BMP File:          1x2147483648 2 colors"},
      {"bmp colour exponent 255", Bmp(40, 2, 2, 255),
       "BMP File:          2x2 "
       "57896044618658097711785492504343953926634992332820282019728792003956564819968 colors"},
      {"bmp too short", Bmp(40, 2, 2, 8).substr(0, 29), ""},
      {"os/2 bmp", "BM" + std::string(12, '\0') + S({12, 0, 0, 0, 0x20, 3, 0x58, 2, 1, 0, 8, 0}),
       "BMP File:          800x600 256 colors"},
      {"os/2 bmp too short",
       "BM" + std::string(12, '\0') + S({12, 0, 0, 0, 0x20, 3, 0x58, 2, 1, 0, 8}), ""},
      {"just BM", "BM", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Summary(c.bytes), c.summary);
  }
}

// A bitmap under a .jpg name makes the two answers differ: getPicInfo still reports a BMP, while
// PreviewIsJpeg follows the name.
TEST(PicInfo, ContentDecidesTheSummaryAndTheExtensionThePreview) {
  vortest::ScratchDir dir;
  std::string path = dir / "picture.jpg";
  ASSERT_TRUE(rtl::CopyFileTo(PicData("bmp_24.bmp"), path, false));
  EXPECT_EQ(getPicInfo(path), "BMP File:          4x3 16777216 colors");
  EXPECT_TRUE(PreviewIsJpeg(path));
}

// Only the last extension counts, in any letter case and as a whole: "e.jpg.txt", "f.jpeg2" and a
// bare "jpg" without a dot are refused. A GIF gets a summary but no preview.
TEST(PicInfo, PreviewedTypes) {
  struct Case {
    const char* path;
    bool previewed, jpeg;
  } cases[] = {
      {"a.jpg", true, true},       {"A.JPEG", true, true},    {"x.JpE", true, true},
      {"b.Bmp", true, false},      {"c.gif", false, false},   {"jpg", false, false},
      {"e.jpg.txt", false, false}, {"f.jpeg2", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PreviewedType(c.path), c.previewed);
    EXPECT_EQ(PreviewIsJpeg(c.path), c.jpeg);
  }
}

// The ratio is a percentage, the smaller of the two directions, rounded down and kept within 1 to
// 100. For 1024x768 in a 200x100 view the width allows 20000/1024 = 19 and the height 10000/768 =
// 13, so 13 wins. A view of INT_MAX must not overflow when multiplied by 100.
TEST(PicInfo, ScaleRatioIsClamped) {
  struct Case {
    int viewW, viewH, picW, picH, ratio;
  } cases[] = {
      {200, 100, 1024, 768, 13},  // the height limits: 100*100/768
      {100, 300, 1024, 768, 9},   // the width limits
      {500, 500, 100, 100, 100},  // smaller than the view: full size
      {100, 100, 100000, 100000, 1}, {0, 0, 640, 480, 1},
      {100, 100, 0, 50, 100},  // damaged header: no size
      {100, 100, 50, -1, 100},       {INT_MAX, INT_MAX, 1, 1, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreviewScaleRatio(c.viewW, c.viewH, c.picW, c.picH), c.ratio)
        << c.viewW << "x" << c.viewH << " " << c.picW << "x" << c.picH;
}

// The steps share one state and depend on their order: a first load that fails, a refused repeat,
// a retry by the button that succeeds, then no further load.
TEST(PicInfo, AFailedPictureIsNotLoadedAgainAtEveryPaint) {
  TPreviewState state;
  EXPECT_FALSE(state.LoadOnPaint(false));  // "Auto Load Images" up
  ASSERT_TRUE(state.LoadOnPaint(true));
  TLoadImagePlan plan = PlanLoadImage("p.jpg", state, false);
  EXPECT_TRUE(plan.Show && plan.Load && plan.Jpeg);
  state.LoadDone(false);
  EXPECT_FALSE(state.ImageLoaded);
  // After a failure both ways in must refuse, the paint check and a plan made without the button;
  // otherwise a broken picture would be read again at each repaint.
  EXPECT_FALSE(state.LoadOnPaint(true));
  EXPECT_FALSE(PlanLoadImage("p.jpg", state, false).Load);
  // Pressing the button tries once more.
  plan = PlanLoadImage("p.jpg", state, true);
  EXPECT_TRUE(plan.Show && plan.Load);
  state.LoadDone(true);
  EXPECT_TRUE(state.ImageLoaded);
  // Success also has to leave no failure mark from the first attempt.
  EXPECT_FALSE(state.LoadFailed);
  EXPECT_FALSE(state.LoadOnPaint(true));
  plan = PlanLoadImage("p.jpg", state, true);
  EXPECT_TRUE(plan.Show);  // the loaded picture is shown again
  EXPECT_FALSE(plan.Load);

  // Fresh states keep the finished load above from influencing the checks by type.
  TLoadImagePlan bmp = PlanLoadImage("p.bmp", TPreviewState(), false);
  EXPECT_TRUE(bmp.Show && bmp.Load);
  EXPECT_FALSE(bmp.Jpeg);
  // Even a press of the button neither shows nor loads a type that has no preview.
  TLoadImagePlan gif = PlanLoadImage("p.gif", TPreviewState(), true);
  EXPECT_FALSE(gif.Show || gif.Load || gif.Jpeg);
}

}  // namespace
