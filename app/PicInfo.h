// Picture facts for the File Info page and the preview's decisions.
//
// getPicInfo reads a picture's header and gives the page's one-line
// summary: label (19 characters), width "x" height, colour text. The file's
// content decides its type, tried in this order:
//
// GIF: "GIF" at 0.
//   6  2  logical screen width;  8  2  height (little-endian)
//   10 1  packed fields: colours = 2 ^ ((byte AND 7) + 1)
// JPEG with JFIF: FF D8 FF E0 at 0 and "JFIF" at 6. From offset 2 the file
//   is a chain of segments: FF (fill FFs may repeat), a marker byte, and,
//   for every marker but 01, D0-D7 (restarts) and D8 (start), a big-endian
//   16-bit length that counts itself and the segment's bytes. The frame is
//   the first segment with a marker C0-CF other than C4 (Huffman tables),
//   C8 (reserved) and CC (arithmetic conditioning): +0 length (2),
//   +2 precision (1), +3 height (2), +5 width (2), +7 component count (1).
//   The walk follows the lengths, so a thumbnail inside an application
//   segment (Exif) is stepped over; start of scan (DA) or end of image (D9)
//   before a frame ends it without a summary. Always " 16M colors".
// BMP: "BM" at 0; +14 header size (4). A 12-byte (OS/2) header holds
//   +18 width, +20 height, +24 bits per pixel (2 each, unsigned); larger
//   headers +18 width, +22 height (4 each, signed: a negative height is a
//   bitmap stored top down), +28 bits per pixel (2). Sizes are shown as
//   absolute values; colours = 2 ^ (low byte of the bit count), written out
//   in full (a 32-bit bitmap has 4294967296 colors).
//
// A file that cannot be opened or is too short for the fields gives no
// summary.
#pragma once

#include <string>

class TBufferedReader;

// The summary line of the picture Path names ("GIF File:          640x480
// 256 colors"); empty for any other file or one that cannot be read. The
// file is opened for reading, shared with every other reader and writer.
std::string getPicInfo(const std::string& Path);
// The same over an open file, read from its start.
std::string PicSummary(TBufferedReader& File);

// Width and height of any JPEG (FF D8 at 0, then the segment walk above),
// JFIF or not; false when no frame is found.
bool JpegFrameSize(const std::string& Path, int& Width, int& Height);
bool JpegFrameSize(TBufferedReader& File, int& Width, int& Height);

// ---------------------------------------------------------------------------
// Preview. The extension decides what is previewed (the content decides
// the summary): ".JPG", ".JPEG", ".JPE" and ".BMP", upper-cased.

bool PreviewedType(const std::string& Path);
// One of the three JPEG extensions: the decoder's scale ratio is set from
// the picture's size before it is loaded.
bool PreviewIsJpeg(const std::string& Path);
// The JPEG decoder's scale ratio in percent for a PicW x PicH picture shown
// in a ViewW x ViewH preview: the smaller of the two fits, clamped to
// 1..100 (a picture smaller than the view is decoded at full size); 100
// when the header gave no size (0 or less), so the whole picture is decoded.
int PreviewScaleRatio(int ViewW, int ViewH, int PicW, int PicH);

// The preview's load state for one target. Invariant: ImageLoaded and
// LoadFailed are never both true.
struct TPreviewState {
  bool ImageLoaded = false;  // the preview holds the target's picture
  bool LoadFailed = false;   // the last load failed; paints do not retry

  // FormPaint: load when "Auto Load Images" is down, nothing is loaded yet
  // and no load has failed (a picture that cannot be loaded would otherwise
  // be decoded again at every paint).
  bool LoadOnPaint(bool AutoLoadDown) const { return AutoLoadDown && !ImageLoaded && !LoadFailed; }
  // After the view's load attempt.
  void LoadDone(bool Ok) {
    ImageLoaded = Ok;
    LoadFailed = !Ok;
  }
};

// What LoadImage does for TargetPath.
struct TLoadImagePlan {
  bool Show = false;  // a previewed type: preview width := memo width div 2
  bool Load = false;  // load the picture now (then TPreviewState::LoadDone)
  bool Jpeg = false;  // set the scale ratio (PreviewScaleRatio) first
};
// Explicit: the user pressed "Auto Load Images", which tries a failed
// picture once more; a paint does not.
TLoadImagePlan PlanLoadImage(const std::string& TargetPath, const TPreviewState& State,
                             bool Explicit);
