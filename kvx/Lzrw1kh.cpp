/*
 * Packs a stream into length-prefixed blocks and unpacks it again. CompressStream cuts the source
 * into chunks and has CompressBlock code each one as literals, runs of one byte and copies from
 * earlier in the same chunk, or store it plain when coding does not pay. ExpandStream reads the
 * blocks back through ExpandBlock, which checks each length and distance before using it. No block
 * refers to another, so the work areas are allocated once per call and reused.
 */
#include "kvx/Lzrw1kh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kvx/KVXErrors.h"
#include "rtl/Coding.h"

namespace kvx {
namespace {

constexpr uint8_t kKindCompressed = 0x40;
constexpr uint8_t kKindStored = 0x80;
constexpr int kMaxRun = 4095;
constexpr int kMinRun = 16;
// Distance and length share 16 bits: 12 for the distance, 4 for the length less kMinCopy. The
// largest pair gives 4095 * 16 + 15 = 65535.
constexpr int kMaxDistance = 4095;
constexpr int kMinCopy = 3;
constexpr int kMaxCopy = 18;
constexpr int kGroupItems = 16;

// Reads three bytes, the shortest copy. Collisions do no harm, since the caller compares the bytes
// themselves.
inline uint32_t HashOf(const uint8_t* p) {
  uint32_t h = ((((uint32_t(p[0]) << 4) ^ p[1]) << 4) ^ p[2]);
  return ((h * 40543u) >> 4) & (kLzHashSlots - 1);
}

// One allocation per value for every work area; memory that cannot be had
// is the codec's own failure.
std::unique_ptr<uint8_t[]> WorkArea(size_t Bytes) {
  std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[Bytes]);
  if (!p) Raise<EKVXNoCompress>(msgNoMemoryCompress);
  return p;
}

[[noreturn]] void Damaged() { Raise<EKVXIndexError>(msgDamagedValue); }

}  // namespace

// Returns the block's length, at most n + 1. The buffer o needs room for n + 6 bytes, because the
// last iteration may overshoot before the attempt is given up.
int CompressBlock(const uint8_t* s, int n, uint8_t* o, int16_t* hash) {
  // A position left from an earlier chunk could lie ahead of p and still pass the distance test,
  // so the table starts empty each time.
  std::fill(hash, hash + kLzHashSlots, int16_t(-1));
  o[0] = kKindCompressed;
  int control_pos = 1;
  int out = 3;
  uint32_t control = 0;
  int items = 0;
  int p = 0;
  // A compressed attempt is abandoned as soon as it is longer than the
  // chunk; one iteration adds at most a control word and a run (6 bytes).
  while (p < n && out <= n) {
    // The next control word is reserved only when another item follows, which ExpandBlock relies
    // on. The old bits in control need no clearing: 16 shifts move them above bit 15 and the casts
    // drop them.
    if (items == kGroupItems) {
      o[control_pos] = uint8_t(control >> 8);
      o[control_pos + 1] = uint8_t(control);
      control_pos = out;
      out += 2;
      items = 0;
    }
    int r = 1;
    while (r < kMaxRun && p + r < n && s[p + r] == s[p]) ++r;
    bool coded = false;
    if (r >= kMinRun) {
      // A zero first byte and a second below 16 read back as distance 0, which no copy has;
      // kMaxRun keeps the second byte that small. A run of 300 stores 284 as 01 1C.
      o[out] = 0;
      o[out + 1] = uint8_t((r - kMinRun) >> 8);
      o[out + 2] = uint8_t((r - kMinRun) & 255);
      o[out + 3] = s[p];
      out += 4;
      p += r;
      coded = true;
    } else if (p + kMinCopy <= n) {
      // Positions within two bytes of the chunk's end can start no copy, so
      // they are not hashed: the hash would read past the chunk.
      uint32_t h = HashOf(s + p);
      int c = hash[h];
      // Slots are int16_t, so positions must not exceed 32767. Only positions where an item starts
      // are entered, not those inside a copy or run.
      hash[h] = int16_t(p);
      if (c != -1 && p - c <= kMaxDistance) {
        int len = 0;
        while (len < kMaxCopy && p + len < n && s[p + len] == s[c + len]) ++len;
        if (len >= kMinCopy) {
          // Distance 5 and length 7 give 5 * 16 + 4 = 84, stored as 00 54.
          uint32_t v = uint32_t(p - c) * 16 + uint32_t(len - kMinCopy);
          o[out] = uint8_t(v >> 8);
          o[out + 1] = uint8_t(v);
          out += 2;
          p += len;
          coded = true;
        }
      }
    }
    if (!coded) o[out++] = s[p++];
    control = (control << 1) | (coded ? 1u : 0u);
    ++items;
  }
  // Moves a partly filled group to the top, where ExpandBlock starts reading: 5 items shift by 11.
  control <<= (kGroupItems - items);
  o[control_pos] = uint8_t(control >> 8);
  o[control_pos + 1] = uint8_t(control);
  // Leaving the loop with input unread implies out > n, so an unfinished attempt is never
  // returned.
  if (out <= n) return out;
  o[0] = kKindStored;
  if (n > 0) std::memcpy(o + 1, s, size_t(n));
  return n + 1;
}

// Returns the number of bytes put in out, which must hold kLzChunk, or -1 for a damaged block; out
// may then be partly written.
int ExpandBlock(const uint8_t* b, int B, uint8_t* out) {
  if (B <= 1) return 0;
  if (b[0] == kKindStored) {
    if (B - 1 > kLzChunk) return -1;
    std::memcpy(out, b + 1, size_t(B - 1));
    return B - 1;
  }
  if (B < 3) return -1;  // the first control word is cut off
  uint32_t control = (uint32_t(b[1]) << 8) | b[2];
  int bits = kGroupItems;
  int i = 3;
  int o = 0;
  while (i < B) {
    if (bits == 0) {
      // A control word always precedes at least one item.
      if (B - i < 3) return -1;
      control = (uint32_t(b[i]) << 8) | b[i + 1];
      i += 2;
      bits = kGroupItems;
    }
    if (!(control & 0x8000)) {
      if (o >= kLzChunk) return -1;
      out[o++] = b[i++];
    } else {
      if (B - i < 2) return -1;
      int d = b[i] * 16 + (b[i + 1] >> 4);
      if (d == 0) {
        if (B - i < 4) return -1;
        // As d is 0, b[i + 1] is below 16 and count is at most 4111.
        int count = (b[i + 1] * 256 + b[i + 2]) + kMinRun;
        if (count > kLzChunk - o) return -1;
        std::memset(out + o, b[i + 3], size_t(count));
        o += count;
        i += 4;
      } else {
        int len = (b[i + 1] & 15) + kMinCopy;
        // A distance beyond o would reach before the start of the output.
        if (d > o || len > kLzChunk - o) return -1;
        // Byte by byte: the source may overlap the bytes being produced.
        for (int k = 0; k < len; ++k, ++o) out[o] = out[o - d];
        i += 2;
      }
    }
    control <<= 1;
    --bits;
  }
  return o;
}

int64_t CompressStream(TMemoryStream& Source, TStream& Dest) {
  auto chunk = WorkArea(kLzChunk);
  auto block = WorkArea(kLzChunk + kLzBlockSlack);
  std::unique_ptr<int16_t[]> hash(new (std::nothrow) int16_t[kLzHashSlots]);
  if (!hash) Raise<EKVXNoCompress>(msgNoMemoryCompress);

  Source.SetPosition(0);
  int64_t written = 0;
  while (Source.Position() < Source.Size()) {
    int n = int(Source.Read(chunk.get(), kLzChunk));
    // Ends the loop if the source yields nothing although its size promised more.
    if (n <= 0) break;
    int len = CompressBlock(chunk.get(), n, block.get(), hash.get());
    uint8_t head[2];
    rtl::PutU16(head, uint16_t(len));
    Dest.WriteBuffer(head, 2);
    Dest.WriteBuffer(block.get(), len);
    written += 2 + len;
  }
  return written;
}

// Size counts the stored bytes, block lengths included, not the expanded ones.
void ExpandStream(TStream& Source, TMemoryStream& Dest, int64_t Size) {
  if (Size < 0) Damaged();
  auto block = WorkArea(kLzMaxBlock);
  auto out = WorkArea(kLzChunk);

  Dest.SetPosition(0);
  int64_t consumed = 0;
  while (consumed < Size) {
    if (Size - consumed < 2) Damaged();
    uint8_t head[2];
    Source.ReadBuffer(head, 2);
    int len = rtl::GetU16(head);
    // Checked before reading, so a false length can neither overrun the buffer nor reach past this
    // value's bytes in Source.
    if (len > kLzMaxBlock || len > Size - consumed - 2) Damaged();
    Source.ReadBuffer(block.get(), len);
    int n = ExpandBlock(block.get(), len, out.get());
    if (n < 0) Damaged();
    if (n > 0) Dest.WriteBuffer(out.get(), n);
    consumed += 2 + len;
  }
  Dest.SetPosition(0);
}

}  // namespace kvx
