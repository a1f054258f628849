// The record arena of the key lists and the value cache: records of
// variable size for one owner, bump-allocated from chunks and freed only
// all at once (Reset) or one by one onto a free list by size for reuse.
// Exhausted memory raises EKVXListError "Insufficient memory to compress or
// expand". Internal to kvx/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kvx/KVXErrors.h"

namespace kvx {

// Records of one list: bump allocation from chunks, with freed records kept
// on free lists by size (records of one size recur: keys are short).
struct TRecordArena {
  static constexpr size_t kAlign = alignof(void*) < 8 ? 8 : alignof(void*);
  static constexpr size_t kMinChunk = 4096;
  static constexpr size_t kMaxChunk = 65536;

  std::vector<std::unique_ptr<uint8_t[]>> chunks;
  std::vector<void*> free;  // by size / kAlign: head of an intrusive list
  uint8_t* cur = nullptr;
  size_t left = 0;
  size_t reserved = 0;

  static size_t Round(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

  void* Alloc(size_t n) {
    n = Round(n);
    size_t unit = n / kAlign;
    if (unit < free.size() && free[unit]) {
      void* p = free[unit];
      free[unit] = *static_cast<void**>(p);
      return p;
    }
    if (left < n) {
      if (left >= kAlign) Release(cur, left);
      size_t size = std::max(n, std::clamp(reserved, kMinChunk, kMaxChunk));
      uint8_t* chunk = new (std::nothrow) uint8_t[size];
      if (!chunk) Raise<EKVXListError>(msgNoMemoryCompress);
      chunks.emplace_back(chunk);
      cur = chunk;
      left = size;
      reserved += size;
    }
    void* p = cur;
    cur += n;
    left -= n;
    return p;
  }
  void Release(void* p, size_t n) {
    size_t unit = Round(n) / kAlign;
    if (unit >= free.size()) free.resize(unit + 1, nullptr);
    *static_cast<void**>(p) = free[unit];
    free[unit] = p;
  }
  void Reset() {
    chunks.clear();
    free.clear();
    cur = nullptr;
    left = reserved = 0;
  }
};

}  // namespace kvx
