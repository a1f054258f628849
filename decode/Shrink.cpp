/*
 * Decodes LZW by keeping each string as a parent code plus one last byte; a string is rebuilt by
 * walking the parents down to a byte and writing the collected bytes in reverse. Codes also count
 * their children, which lets a partial clear find the strings nothing extends. Decode sets up all
 * the tables itself, so one object can serve stream after stream.
 */
#include "decode/Shrink.h"

#include <cstring>

namespace {
constexpr uint32_t kControl = 256;
constexpr uint32_t kFirstFree = 257;
constexpr size_t kFreeSlots = TShrink::kCodes - kFirstFree;  // 7935
}  // namespace

TShrink::TShrink()
    : parent_(new int16_t[kCodes]),
      char_(new uint8_t[kCodes]),
      children_(new uint16_t[kCodes]),
      free_(new uint16_t[kFreeSlots]),
      stack_(new uint8_t[kCodes]) {}

// Works in two passes so that the choice rests on the child counts from before the clear: a parent
// that loses its last child here drops to 0 but stays defined until the next clear.
void TShrink::PartialClear() {
  // Every code without children is freed; the free list becomes those codes
  // in increasing order, so the lowest is handed out first.
  size_t n = 0;
  for (uint32_t c = kFirstFree; c < kCodes; ++c)
    if (children_[c] == 0) free_[n++] = uint16_t(c);
  // Compact the collected codes to the end of the list.
  std::memmove(&free_[kFreeSlots - n], &free_[0], n * sizeof(uint16_t));
  // The list is used up when freeAt_ reaches kFreeSlots, so the n codes must sit in its last n
  // slots: 100 free codes give 7835.
  freeAt_ = kFreeSlots - n;
  for (size_t i = kFreeSlots; i > freeAt_; --i) {
    const uint16_t c = free_[i - 1];
    if (parent_[c] >= 0) --children_[parent_[c]];
    parent_[c] = -1;
    char_[c] = 0;
    children_[c] = 0;
  }
}

TShrinkResult TShrink::Decode(TDecodeSource& Source, TDecodeSink& Sink) {
  bits_.Start(Source);
  out_.Start(Sink);
  for (size_t c = 0; c < kCodes; ++c) {
    parent_[c] = -1;
    char_[c] = c < 256 ? uint8_t(c) : 0;
    children_[c] = 0;
  }
  for (size_t i = 0; i < kFreeSlots; ++i) free_[i] = uint16_t(kFirstFree + i);
  freeAt_ = 0;
  unsigned width = 9;

  int32_t c = bits_.Read(width);
  if (c < 0) return TShrinkResult::NoFirstCode;
  uint32_t prev = uint32_t(c);
  uint8_t last = uint8_t(c);
  if (!out_.Put(last)) return TShrinkResult::WriteFailed;
  uint8_t* const stack = stack_.get();
  // Bytes decoded before the damage still go to the sink; if it refuses them, WriteFailed takes
  // the place of R.
  auto fail = [this](TShrinkResult R) { return out_.Flush() ? R : TShrinkResult::WriteFailed; };

  while ((c = bits_.Read(width)) >= 0) {
    uint32_t code = uint32_t(c);
    if (code == kControl) {
      const int32_t sub = bits_.Read(width);
      if (sub < 0) break;
      if (sub == 1 && width < kMaxBits)
        ++width;
      else if (sub == 2)
        PartialClear();
      else
        return fail(TShrinkResult::BadControl);
      continue;
    }
    if (code >= kCodes) return fail(TShrinkResult::BadCode);
    const uint32_t read = code;
    size_t sp = 0;
    // The code may name the string that is only added further down. With the codes 65, 257 the
    // second finds no parent, so it becomes the previous string "A" plus its first byte, "AA", and
    // 257 is then stored as exactly that.
    if (code >= kFirstFree && parent_[code] < 0) {
      stack[sp++] = last;
      code = prev;
    }
    while (code > kControl) {
      if (parent_[code] < 0) return fail(TShrinkResult::BadCode);
      // This also ends a chain that loops, as when a code freed by PartialClear is handed out
      // again with itself as parent.
      if (sp >= kCodes) return fail(TShrinkResult::StackOverflow);
      stack[sp++] = char_[code];
      code = uint32_t(parent_[code]);
    }
    const uint8_t first = char_[code];
    uint8_t* dst = out_.Room(sp + 1);
    if (!dst) return TShrinkResult::WriteFailed;
    *dst++ = first;
    for (size_t i = sp; i > 0; --i) *dst++ = stack[i - 1];
    out_.Commit(sp + 1);
    // With no free code left, decoding goes on with the table as it stands until a partial clear
    // frees some.
    if (freeAt_ < kFreeSlots) {
      const uint16_t n = free_[freeAt_++];
      parent_[n] = int16_t(prev);
      char_[n] = first;
      ++children_[prev];
    }
    prev = read;
    last = first;
  }
  return out_.Flush() ? TShrinkResult::Ok : TShrinkResult::WriteFailed;
}
