#include "rtl/Shell.h"

namespace rtl {

static std::string QuoteArgument(const std::string& A) {
  if (!A.empty() && A.find_first_of(" \t\n\v\"") == std::string::npos) return A;
  std::string q = "\"";
  size_t slashes = 0;
  for (char c : A) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes count double only in front of a quote.
    q.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    q += c;
  }
  q.append(slashes * 2, '\\');  // before the closing quote
  return q + "\"";
}

std::string QuoteCommandLine(const std::vector<std::string>& Args) {
  std::string line;
  for (const auto& a : Args) {
    if (!line.empty()) line += ' ';
    line += QuoteArgument(a);
  }
  return line;
}

}  // namespace rtl
