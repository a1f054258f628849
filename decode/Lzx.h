// The LZX decoder of cabinet folders (compression type 3; the window size,
// 2^15 to 2^21 bytes, in bits 8..12 of the folder's type word).
//
// A folder is one LZX stream cut into frames of 32768 decoded bytes (the last
// one shorter); each data block of the folder holds one frame. Decoder state
// runs on from frame to frame: the window (the history matches reach into),
// the LZX block being decoded (which may span frames), the code lengths the
// next block's trees are sent as deltas of, and the repeated offsets R0-R2.
//
// Bit stream: 16-bit little-endian words, each read from its most
// significant bit down. A frame ends on a word boundary of the stream.
//
//   Stream header (first frame only): 1 bit E8 flag; when set, 32 bits of
//   translation size (high 16 bits first).
//   Block header: 3 bits type (1 verbatim, 2 aligned offsets, 3
//   uncompressed), 24 bits decoded length (high 16 bits first).
//   Aligned: 8 x 3 bits aligned-offset tree lengths, then as verbatim.
//   Verbatim: main tree lengths 0..255, then 256.., then the length tree's
//   249 lengths; each run sent through a pretree of 20 x 4-bit lengths,
//   coding deltas against the previous block's lengths (mod 17) and runs of
//   zeros (17, 18) or of one delta (19).
//   Uncompressed: 1 to 16 bits of padding to a word boundary, R0 R1 R2 as
//   32-bit little-endian values, the bytes, one padding byte after an odd
//   count.
//
// The window holds the decoded bytes untranslated; when the stream header
// gave a translation size, each frame of the first 32768 is handed out with
// its E8 call operands turned back from absolute into relative form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/Source.h"

enum class TLzxResult : uint8_t {
  Ok,
  BadBlock,   // a block type of no meaning, or a frame longer than 32768 bytes
  BadTree,    // code lengths that form no prefix code, or an empty main tree
  BadMatch,   // a match reaching before the stream's first byte, or past
              // the end of its block or frame
  Truncated,  // the frame's packed bytes ended before its decoded length
  WriteFailed,
};

class TLzxDecoder {
 public:
  static constexpr unsigned kMinWindowBits = 15;
  static constexpr unsigned kMaxWindowBits = 21;
  static constexpr size_t kFrameSize = 32768;

  TLzxDecoder();

  // Begins a stream with a window of 2^WindowBits bytes. False when
  // WindowBits lies outside 15..21.
  bool Start(unsigned WindowBits);
  // Decodes the next frame from Size packed bytes into OutSize decoded bytes
  // (at most kFrameSize) and hands them to Sink. Bytes of a frame left over
  // after its end are taken as the start of the next frame. After a failure
  // every later frame fails the same way until Start.
  TLzxResult DecodeFrame(const uint8_t* Data, size_t Size, size_t OutSize, TDecodeSink& Sink);
  // A short English reason for the last failure ("" when none).
  const char* Detail() const { return detail_; }

 private:
  // The decoding table of a prefix code: a primary table indexed by the next
  // Bits bits of the stream, with second-level tables of SubBits for longer
  // codes. Entry: symbol << 8 | bits taken; 0x80 set: a link, the second-level
  // table starting at index (entry >> 8).
  struct TTable {
    std::vector<uint32_t> Entries;
    unsigned Bits = 0;
    unsigned SubBits = 0;
    bool Empty = true;  // no symbol has a code: every entry decodes to 0xFFFF
  };
  // Builds T from N code lengths (0: symbol unused; at most MaxLen). False
  // for lengths that over-subscribe the code or leave it incomplete; all
  // lengths 0 build an empty table.
  static bool Build(TTable& T, const uint8_t* Lens, unsigned N, unsigned Bits, unsigned MaxLen);

  enum class TBlock : uint8_t { None, Verbatim, Aligned, Uncompressed };

  // Bit input over In[0, Size): the next Count bits stand left-aligned in
  // Buf; Pos counts the bytes taken into it (words past the end read as 0).
  // Copied into a local by the hot loop, where the window's byte stores
  // could otherwise alias it.
  struct TBitIn {
    const uint8_t* In = nullptr;
    size_t Size = 0;
    size_t Pos = 0;
    uint64_t Buf = 0;
    int Count = 0;
    unsigned StartOdd = 0;  // In[0] lies at an odd offset of the stream

    void Refill();
    uint32_t Bits(unsigned N);
    void Drop(unsigned N) {
      Buf <<= N;
      Count -= int(N);
    }
    uint32_t Decode(const TTable& T);
    // Skips to the next word boundary of the stream (a whole word when at
    // one already and AtLeastOne).
    void AlignWord(bool AtLeastOne);
    size_t BytePos() const { return Pos - size_t(Count >> 3); }
    // Continues at byte P with no bits buffered.
    void SeekByte(size_t P) {
      Pos = P;
      Buf = 0;
      Count = 0;
    }
  };

  TLzxResult Fail(TLzxResult R, const char* Why);
  TLzxResult DecodeRun(size_t End);
  TLzxResult CopyRaw(size_t End);
  TLzxResult ReadBlockHeader();
  bool ReadLengths(uint8_t* Lens, unsigned First, unsigned Last);
  void Translate(uint8_t* Out, size_t Size);

  std::vector<uint8_t> window_;
  std::vector<uint8_t> work_;   // a frame's packed bytes after the carry
  std::vector<uint8_t> carry_;  // packed bytes left over by the last frame
  size_t carryLen_ = 0;
  std::vector<uint8_t> out_;  // a translated frame
  size_t windowSize_ = 0;
  unsigned mainSyms_ = 0;
  size_t wpos_ = 0;        // write position in the window
  size_t frameStart_ = 0;  // window position of the frame being decoded
  uint64_t produced_ = 0;  // decoded bytes of the stream before this frame
  uint32_t frames_ = 0;
  bool shortFrame_ = false;  // a frame shorter than kFrameSize ended the stream
  bool headerRead_ = false;
  int32_t translation_ = 0;
  TLzxResult failed_ = TLzxResult::Ok;
  const char* detail_ = "";

  TBlock block_ = TBlock::None;
  size_t blockLeft_ = 0;
  bool rawOdd_ = false;      // the uncompressed block has an odd length
  bool padPending_ = false;  // its padding byte opens the next frame's bytes
  uint32_t r0_ = 1, r1_ = 1, r2_ = 1;
  TBitIn in_;

  uint8_t mainLens_[256 + 50 * 8] = {};
  uint8_t lengthLens_[249] = {};
  uint8_t alignedLens_[8] = {};
  TTable main_, length_, aligned_, pre_;
};
