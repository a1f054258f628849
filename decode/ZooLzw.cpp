/*
 * Decodes LZW into a 64 KB buffer that goes to the sink when full and once more at the end. Each
 * table entry is a prefix code plus one byte, so a string comes off the table backwards, is
 * gathered on a stack and is emitted in reverse. The bit reader, the table and the buffer start
 * afresh in each Decode call. The previous code and the first byte of its string carry over from
 * one code to the next, as both are needed for the new entry.
 */
#include "decode/ZooLzw.h"

#include <cstring>

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMinBits = 9;
constexpr unsigned kMaxBits = 13;
constexpr size_t kOutSize = 65536;

// Codes least significant bit first.
class TLsbBits {
 public:
  explicit TLsbBits(TDecodeSource& S) : src_(S) {}
  // False when the packed data end before N bits.
  bool Take(unsigned N, unsigned& Code) {
    // At most 12 bits are held when a byte is added for a 13-bit code, so 32 bits are ample. An
    // empty pull sets done_, and the source is not asked again.
    while (count_ < N) {
      if (in_ == end_) {
        const uint8_t* p = nullptr;
        size_t n = done_ ? 0 : src_.Pull(p);
        if (n == 0) {
          done_ = true;
          return false;
        }
        in_ = p;
        end_ = p + n;
      }
      bits_ |= uint32_t(*in_++) << count_;
      count_ += 8;
    }
    Code = bits_ & ((1u << N) - 1);
    bits_ >>= N;
    count_ -= N;
    return true;
  }

 private:
  TDecodeSource& src_;
  const uint8_t* in_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint32_t bits_ = 0;
  unsigned count_ = 0;
  bool done_ = false;
};

}  // namespace

struct TZooLzwDecoder::TTables {
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  // One byte more than the table: a walk may push 8192 bytes before the string's first byte goes
  // on top.
  uint8_t stack[kTableSize + 1];
  uint8_t out[kOutSize];
};

TZooLzwDecoder::TZooLzwDecoder() : t_(new TTables()) {}

TZooLzwDecoder::~TZooLzwDecoder() = default;

TLzResult TZooLzwDecoder::Decode(TDecodeSource& Source, TDecodeSink& Sink, uint64_t MaxOut) {
  TTables& t = *t_;
  std::memset(t.prefix, 0, sizeof t.prefix);
  std::memset(t.suffix, 0, sizeof t.suffix);
  TLsbBits in(Source);
  produced_ = 0;
  size_t held = 0;  // bytes in t.out
  uint64_t room = MaxOut;
  bool failed = false;
  auto flush = [&] {
    // A refusal is remembered, so later flushes fail too without calling the sink again.
    if (failed || (held != 0 && !Sink.Write(t.out, held))) return !(failed = true);
    produced_ += held;
    held = 0;
    return true;
  };
  // Emits Count bytes of Data, stopping at MaxOut; false when the sink
  // refused or the output is complete.
  auto emit = [&](const uint8_t* Data, size_t Count, bool Reversed) {
    while (Count != 0 && room != 0) {
      if (held == kOutSize && !flush()) return false;
      size_t n = kOutSize - held;
      if (n > Count) n = Count;
      if (n > room) n = size_t(room);
      // When the buffer fills midway, the shrinking Count marks the place and Data stays put. For
      // the stack C B A with room for two, A B go out first, then Count is 1 and Data[0] gives C.
      if (Reversed)
        for (size_t i = 0; i < n; ++i) t.out[held + i] = Data[Count - 1 - i];
      else
        std::memcpy(t.out + held, Data, n);
      if (!Reversed) Data += n;
      held += n;
      Count -= n;
      room -= n;
    }
    return room != 0;
  };

  TLzResult result = TLzResult::Ok;
  unsigned width = kMinBits, next = kFirstFree, old = 0, last = 0, code = 0;
  for (;;) {
    if (!in.Take(width, code)) {
      result = TLzResult::Truncated;
      break;
    }
    if (code == kEnd) break;
    if (code == kClear) {
      // The width must drop before the next read, since the code after a clear already has 9 bits.
      // That code adds no entry, as no string comes before it; the first new entry, 258, comes
      // with the code after it.
      width = kMinBits;
      next = kFirstFree;
      if (!in.Take(width, code)) {
        result = TLzResult::Truncated;
        break;
      }
      old = last = code;
      const uint8_t byte = uint8_t(code);
      if (!emit(&byte, 1, false)) break;
      continue;
    }
    const unsigned current = code;
    size_t sp = 0;
    // The string is the previous one plus its own first byte. That byte goes on the stack first
    // because the stack is emitted from the top down.
    if (code >= next) {
      t.stack[sp++] = uint8_t(last);
      code = old;
    }
    while (code > 255 && sp < kTableSize) {
      t.stack[sp++] = t.suffix[code];
      code = t.prefix[code];
    }
    // The walk leaves a code above 255 only when the stack is full.
    if (code > 255) {
      result = TLzResult::BadData;
      break;
    }
    last = code;
    t.stack[sp++] = uint8_t(code);
    // The stack holds the string last byte first.
    if (!emit(t.stack, sp, true)) break;
    if (next < kTableSize) {
      t.prefix[next] = uint16_t(old);
      t.suffix[next] = uint8_t(last);
      // Storing entry 511 makes next 512, so the following code is read with 10 bits.
      if (++next >= (1u << width) && width < kMaxBits) ++width;
    }
    old = current;
  }
  // The loop ends alike for a refused write and for output that reached MaxOut. The remembered
  // failure tells them apart here: a refusal becomes WriteFailed, while a full count flushes its
  // rest and stays Ok.
  if (!flush()) return TLzResult::WriteFailed;
  return result;
}
