#include "decode/Crunch.h"

#include <cstring>

namespace {

constexpr uint16_t kNoPred = 0xFFFF;

unsigned Home(TCrunchHash H, uint16_t Pred, uint8_t Follower) {
  // Sums wrap as the 16-bit registers of the encoders did.
  const uint32_t sum = uint16_t(Pred + Follower);
  switch (H) {
    case TCrunchHash::Plain: return (sum | 0x800) & 0xFFF;
    case TCrunchHash::MidSquare: {
      const uint32_t v = (sum | 0x800) & 0xFFFF;
      return ((v * v) >> 6) & 0xFFF;
    }
    case TCrunchHash::Multiply: return (sum * 15073u) & 0xFFF;
  }
  return 0;
}

}  // namespace

void TCrunch::Enter(uint16_t Pred, uint8_t Follower) {
  unsigned at = Home(hash_, Pred, Follower);
  if (slot_[at].Used) {
    // The chain's end, then the first free slot 101 further on. Links only
    // ever point at slots that were free when linked, so chains end.
    while (slot_[at].Next) at = slot_[at].Next;
    unsigned free = (at + 101) & 0xFFF;
    // Fewer than kSlots strings are ever entered: a free slot exists.
    while (slot_[free].Used) free = (free + 1) & 0xFFF;
    slot_[at].Next = uint16_t(free);
    at = free;
  }
  slot_[at] = {Pred, 0, Follower, true};
}

int32_t TCrunch::NextCode() {
  if (half_) {
    half_ = false;
    const int b = in_.Next();
    if (b < 0) return -1;
    return int32_t((middle_ & 0x0F) << 8 | unsigned(b));
  }
  const int a = in_.Next();
  if (a < 0) return -1;
  const int b = in_.Next();
  if (b < 0) return -1;
  middle_ = uint8_t(b);
  half_ = true;
  return int32_t(unsigned(a) << 4 | unsigned(b) >> 4);
}

TCrunchResult TCrunch::Decode(TCrunchHash Hash, TDecodeSource& Source, TDecodeSink& Sink) {
  hash_ = Hash;
  in_.Start(Source);
  out_.Start(Sink);
  half_ = false;
  std::memset(slot_, 0, sizeof slot_);
  for (unsigned c = 0; c < 256; ++c) Enter(kNoPred, uint8_t(c));
  size_t room = kSlots - 256;

  int32_t c = NextCode();
  if (c < 0) return out_.Flush() ? TCrunchResult::Ok : TCrunchResult::WriteFailed;
  uint16_t prev = uint16_t(c);
  uint8_t first = slot_[prev].Follower;
  if (!out_.Put(first)) return TCrunchResult::WriteFailed;

  while ((c = NextCode()) >= 0) {
    uint16_t code = uint16_t(c);
    size_t sp = 0;
    if (!slot_[code].Used) {
      stack_[sp++] = first;
      code = prev;
    }
    // Predecessors are 12-bit codes or kNoPred, so every index is a slot.
    while (slot_[code].Pred != kNoPred) {
      if (sp >= kMaxString)
        return out_.Flush() ? TCrunchResult::StackOverflow : TCrunchResult::WriteFailed;
      stack_[sp++] = slot_[code].Follower;
      code = slot_[code].Pred;
    }
    if (sp >= kMaxString)
      return out_.Flush() ? TCrunchResult::StackOverflow : TCrunchResult::WriteFailed;
    first = slot_[code].Follower;
    stack_[sp++] = first;
    if (room) {
      Enter(prev, first);
      --room;
    }
    prev = uint16_t(c);
    uint8_t* dst = out_.Room(sp);
    if (!dst) return TCrunchResult::WriteFailed;
    for (size_t i = sp; i > 0; --i) *dst++ = stack_[i - 1];
    out_.Commit(sp);
  }
  return out_.Flush() ? TCrunchResult::Ok : TCrunchResult::WriteFailed;
}
