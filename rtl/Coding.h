// Little-endian byte encoding, in one place, and a checked cursor over
// untrusted bytes whose reads fail at the end instead of running past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rtl {

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
  return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32);
}
inline uint16_t GetU16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t GetU32BE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// A read cursor over [data, data+size). Every read checks what is left; a
// failed read returns false (or 0) and sets ok() to false for good, so a
// parser may read a whole header and check once at the end.
class ByteCursor {
 public:
  ByteCursor(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}

  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool ok() const { return ok_; }
  const uint8_t* here() const { return p_ + pos_; }

  bool has(size_t n) const { return ok_ && n <= size_ - pos_; }
  bool skip(size_t n) {
    if (!has(n)) return fail();
    pos_ += n;
    return true;
  }
  bool seek(size_t at) {
    if (!ok_ || at > size_) return fail();
    pos_ = at;
    return true;
  }
  uint8_t u8() {
    if (!has(1)) return fail(), 0;
    return p_[pos_++];
  }
  uint16_t u16() {
    if (!has(2)) return fail(), 0;
    uint16_t v = GetU16(p_ + pos_);
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    if (!has(4)) return fail(), 0;
    uint32_t v = GetU32(p_ + pos_);
    pos_ += 4;
    return v;
  }
  uint64_t u64() {
    if (!has(8)) return fail(), 0;
    uint64_t v = GetU64(p_ + pos_);
    pos_ += 8;
    return v;
  }
  bool bytes(void* out, size_t n) {
    if (!has(n)) return fail();
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  // n bytes as a string (NULs kept).
  std::string str(size_t n) {
    if (!has(n)) return fail(), std::string();
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return s;
  }
  // Text up to a NUL within at most max bytes; the NUL is consumed. Fails
  // when no NUL comes within max bytes or before the end.
  std::string cstr(size_t max) {
    size_t lim = remaining() < max ? remaining() : max;
    const void* z = ok_ ? std::memchr(p_ + pos_, 0, lim) : nullptr;
    if (!z) return fail(), std::string();
    size_t n = static_cast<const uint8_t*>(z) - (p_ + pos_);
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n + 1;
    return s;
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace rtl
