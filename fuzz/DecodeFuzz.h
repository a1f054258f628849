// What the legacy decoder targets share: a sink that refuses output past a
// bound (so that no input runs without end), and the piece size of the
// source chosen by a byte of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/Source.h"

struct TFuzzCapSink : TDecodeSink {
  static constexpr size_t kCap = size_t(1) << 22;
  std::vector<uint8_t> data;
  bool Write(const uint8_t* Data, size_t Size) override {
    if (data.size() + Size > kCap) return false;
    data.insert(data.end(), Data, Data + Size);
    return true;
  }
};

// Piece sizes by the low 3 bits of B.
inline size_t FuzzPiece(uint8_t B) {
  static const size_t kPieces[] = {0, 1, 2, 3, 7, 64, 1000, 32768};
  return kPieces[B & 7];
}
