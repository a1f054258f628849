// Database files built byte by byte for the command-line tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vortest {

inline std::string U32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

struct RawEntry {
  std::string key;
  uint32_t offset, size, flags;
};

// An unprotected database file with exactly these entries, in this order.
inline std::string RawKvx(const std::string& data, const std::vector<RawEntry>& entries) {
  std::string index = U32(uint32_t(entries.size()));
  for (const RawEntry& e : entries)
    index += e.key + std::string(1, '\0') + U32(e.offset) + U32(e.size) + U32(e.flags);
  return std::string("KVX\0", 4) + U32(uint32_t(data.size())) + data + std::string("KIX\0", 4) +
         U32(uint32_t(index.size())) + index;
}

}  // namespace vortest
