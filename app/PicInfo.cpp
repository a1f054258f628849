/*
 * Turns a picture file's leading bytes into one line of text giving its size and colours, and
 * decides whether and how a preview is loaded. The path versions open the file, wrap it in a
 * buffered reader and hand it to the reader versions, which pick a format by signature and read
 * the fields at fixed offsets or, for JPEG, by walking segments. Unrecognised, cut-off or
 * unreadable files end as an empty string or false rather than an exception from the path
 * versions. The preview functions go by the file extension alone and never open the file.
 */
#include "app/PicInfo.h"

#include <cstdint>
#include <cstring>

#include "rtl/Coding.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace {

// Reads through the file at a position; false when Count bytes are not there.
bool ReadAt(TBufferedReader& File, int64_t Pos, void* Buffer, size_t Count) {
  File.Seek(Pos);
  return File.Position() == Pos && File.ReadExact(Buffer, Count);
}

// 2 ^ Exponent in decimal, exactly (a damaged header may ask for 2 ^ 255).
std::string PowerOfTwo(unsigned Exponent) {
  // Doubles a string of decimal digits Exponent times, so no integer type limits the result.
  // Doubling "8" gives 16: the digit becomes 6, the carry 1 is appended, and the reversal at the
  // end yields "16".
  std::string digits = "1";  // least significant first
  for (unsigned i = 0; i < Exponent; ++i) {
    int carry = 0;
    for (char& d : digits) {
      int v = (d - '0') * 2 + carry;
      d = char('0' + v % 10);
      carry = v / 10;
    }
    if (carry) digits.push_back(char('0' + carry));
  }
  return std::string(digits.rbegin(), digits.rend());
}

std::string Line(const char* Label, int64_t Width, int64_t Height, const std::string& Colors) {
  return Label + std::to_string(Width) + "x" + std::to_string(Height) + Colors;
}

// C4, C8 and CC lie inside the range but are not frame headers: they are Huffman tables, a
// reserved marker and arithmetic coding conditioning.
bool IsFrameMarker(int M) { return M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC; }
// Markers that stand alone, without a length.
bool IsStandalone(int M) { return M == 0x01 || (M >= 0xD0 && M <= 0xD8); }

// The segment walk from offset 2 to the frame header; see the header.
bool WalkToFrame(TBufferedReader& File, int& Width, int& Height) {
  File.Seek(2);
  for (;;) {
    // Bytes before a marker's FF are damage; skipping them is what
    // decoders do. Fill FFs may precede the marker byte.
    int c = File.ReadByte();
    while (c >= 0 && c != 0xFF) c = File.ReadByte();
    while (c == 0xFF) c = File.ReadByte();
    // The frame header must precede the scan data, so end of file, end of image (D9) or start of
    // scan (DA) means there is none to find.
    if (c < 0 || c == 0xD9 || c == 0xDA) return false;
    if (c == 0x00 || IsStandalone(c)) continue;
    uint8_t seg[7];
    if (!File.ReadExact(seg, 2)) return false;
    uint16_t length = rtl::GetU16BE(seg);
    // The length counts its own two bytes; a smaller value would make the skip below negative.
    if (length < 2) return false;
    if (IsFrameMarker(c)) {
      // Precision, height, width and the component count must be there.
      if (!File.ReadExact(seg + 2, 5) || File.ReadByte() < 0) return false;
      Height = rtl::GetU16BE(seg + 3);
      Width = rtl::GetU16BE(seg + 5);
      return true;
    }
    File.Skip(length - 2);
  }
}

std::string GifLine(const uint8_t* H) {
  // The low three bits of byte 10 hold the colour table's bit depth less one: 7 gives 2 ^ 8 = 256
  // colors.
  return Line("GIF File:          ", rtl::GetU16(H + 6), rtl::GetU16(H + 8),
              " " + PowerOfTwo((H[10] & 7) + 1) + " colors");
}

std::string BmpLine(TBufferedReader& File) {
  uint8_t h[30];
  if (!ReadAt(File, 0, h, 18)) return std::string();
  int64_t width, height;
  unsigned bits;
  // A header size of 12 marks the old core header with 16-bit dimensions; the others are read as
  // 32-bit signed ones.
  if (rtl::GetU32(h + 14) == 12) {
    if (!ReadAt(File, 0, h, 26)) return std::string();
    width = rtl::GetU16(h + 18);
    height = rtl::GetU16(h + 20);
    bits = h[24];
  } else {
    if (!ReadAt(File, 0, h, 30)) return std::string();
    width = int32_t(rtl::GetU32(h + 18));
    height = int32_t(rtl::GetU32(h + 22));
    bits = h[28];
  }
  // A negative height marks a bitmap stored top-down. The 64-bit variables keep the negation from
  // overflowing at the lowest 32-bit value.
  return Line("BMP File:          ", width < 0 ? -width : width, height < 0 ? -height : height,
              " " + PowerOfTwo(bits) + " colors");
}

}  // namespace

std::string PicSummary(TBufferedReader& File) {
  uint8_t h[12];
  File.Seek(0);
  size_t n = File.Read(h, sizeof h);
  // Each length test covers the highest byte its branch reads, since a short file leaves the rest
  // of h unset.
  if (n >= 11 && std::memcmp(h, "GIF", 3) == 0) return GifLine(h);
  if (n >= 10 && std::memcmp(h, "\xFF\xD8\xFF\xE0", 4) == 0 && std::memcmp(h + 6, "JFIF", 4) == 0) {
    int w, ht;
    if (!WalkToFrame(File, w, ht)) return std::string();
    return Line("JPEG File:         ", w, ht, " 16M colors");
  }
  if (n >= 2 && h[0] == 'B' && h[1] == 'M') return BmpLine(File);
  return std::string();
}

std::string getPicInfo(const std::string& Path) {
  try {
    TFileStream file(Path, fmOpenRead | fmShareDenyNone);
    TBufferedReader reader(file, 4096);
    return PicSummary(reader);
  } catch (const Exception&) {
    return std::string();  // cannot be opened or read: no summary
  }
}

// Needs only the FF D8 start, not the JFIF tag that PicSummary asks for. Width and Height are left
// untouched when it returns false.
bool JpegFrameSize(TBufferedReader& File, int& Width, int& Height) {
  uint8_t soi[2];
  return ReadAt(File, 0, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8 &&
         WalkToFrame(File, Width, Height);
}

bool JpegFrameSize(const std::string& Path, int& Width, int& Height) {
  try {
    TFileStream file(Path, fmOpenRead | fmShareDenyNone);
    TBufferedReader reader(file, 4096);
    return JpegFrameSize(reader, Width, Height);
  } catch (const Exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Preview

namespace {

std::string UpperExt(const std::string& Path) {
  return rtl::AnsiUpperCase(rtl::ExtractFileExt(Path));
}

}  // namespace

bool PreviewIsJpeg(const std::string& Path) {
  std::string ext = UpperExt(Path);
  return ext == ".JPG" || ext == ".JPEG" || ext == ".JPE";
}

bool PreviewedType(const std::string& Path) {
  return PreviewIsJpeg(Path) || UpperExt(Path) == ".BMP";
}

// Percentage that fits the picture in the view, taken from the tighter side and held to 1..100, so
// small pictures are not enlarged. A 400x400 picture in a 200x100 view gives 50 by width and 25 by
// height, hence 25.
int PreviewScaleRatio(int ViewW, int ViewH, int PicW, int PicH) {
  if (PicW <= 0 || PicH <= 0) return 100;
  int64_t byHeight = int64_t(ViewH) * 100 / PicH;
  int64_t byWidth = int64_t(ViewW) * 100 / PicW;
  int64_t r = byHeight < byWidth ? byHeight : byWidth;
  return r < 1 ? 1 : r > 100 ? 100 : int(r);
}

TLoadImagePlan PlanLoadImage(const std::string& TargetPath, const TPreviewState& State,
                             bool Explicit) {
  TLoadImagePlan plan;
  plan.Show = PreviewedType(TargetPath);
  // A failed load is retried only on an explicit request; an image already loaded is not loaded
  // again even then.
  plan.Load = plan.Show && !State.ImageLoaded && (Explicit || !State.LoadFailed);
  plan.Jpeg = plan.Load && PreviewIsJpeg(TargetPath);
  return plan;
}
