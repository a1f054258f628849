// A small ustar archive written by the tests, for names and layouts no
// fixture shows (two files of one name in two folders, control characters
// in a name).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/TestUtil.h"

namespace clitest {

// Writes Entries (name, content) as a TAR file at Path.
inline void WriteTar(const std::string& Path,
                     const std::vector<std::pair<std::string, std::string>>& Entries) {
  std::string t;
  for (const auto& [name, data] : Entries) {
    std::string h(512, '\0');
    auto octal = [&](size_t at, size_t width, unsigned long long v) {
      std::snprintf(&h[at], width, "%0*llo", int(width - 1), v);
    };
    h.replace(0, name.size(), name);
    octal(100, 8, 0644);
    octal(108, 8, 1000);
    octal(116, 8, 1000);
    octal(124, 12, data.size());
    octal(136, 12, 981173106);  // 2001-02-03 04:05:06 UTC
    h[156] = '0';
    h.replace(257, 8,
              std::string("ustar\0"
                          "00",
                          8));
    h.replace(148, 8, 8, ' ');
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(&h[148], 8, "%06o", sum);
    t += h + data;
    t.resize((t.size() + 511) / 512 * 512, '\0');
  }
  t.resize(t.size() + 1024, '\0');
  vortest::WriteText(Path, t);
}

}  // namespace clitest
