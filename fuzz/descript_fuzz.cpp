// The folder list-file parser over arbitrary bytes: it must end, stay in
// bounds, and give a description no longer than its limit that is part of
// the content. The name looked up is taken from the input's first line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = std::min(in.find_first_of(" \r\n"), in.size());
  for (std::string_view name : {in.substr(0, cut), std::string_view(), std::string_view("a")}) {
    const std::string text = ListFileDescription(in, name);
    if (text.size() > kMaxListDescription) std::abort();
    if (!text.empty() && in.find(text) == std::string_view::npos) std::abort();
    if (text.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
