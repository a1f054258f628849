#include "rtl/Shell.h"

namespace rtl {

std::string QuotedArgument(const std::string& A) {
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

static std::string QuoteArgument(const std::string& A) {
  if (!A.empty() && A.find_first_of(" \t\n\v\"") == std::string::npos) return A;
  return QuotedArgument(A);
}

std::string QuoteCommandLine(const std::vector<std::string>& Args) {
  std::string line;
  for (const auto& a : Args) {
    if (!line.empty()) line += ' ';
    line += QuoteArgument(a);
  }
  return line;
}

// One parser for both widths: every character it looks at is ASCII.
template <class S>
static std::vector<S> Split(const S& Line) {
  using C = typename S::value_type;
  auto blank = [](C c) { return c == C(' ') || c == C('\t'); };
  std::vector<S> args;
  const size_t n = Line.size();
  if (n == 0) return args;
  size_t i = 0;
  S arg;
  if (Line[0] == C('"')) {
    for (++i; i < n && Line[i] != C('"'); ++i) arg += Line[i];
    if (i < n) ++i;  // the closing quote; what follows starts argument 1
  } else {
    for (; i < n && !blank(Line[i]); ++i) arg += Line[i];
  }
  args.push_back(arg);
  while (i < n && blank(Line[i])) ++i;
  while (i < n) {
    arg.clear();
    int quotes = 0;  // 1 inside a quoted part
    size_t slashes = 0;
    for (; i < n && (quotes || !blank(Line[i])); ++i) {
      const C c = Line[i];
      if (c == C('\\')) {
        ++slashes;
        continue;
      }
      if (c != C('"')) {
        arg.append(slashes, C('\\'));
        slashes = 0;
        arg += c;
        continue;
      }
      arg.append(slashes / 2, C('\\'));
      if (slashes % 2)
        arg += C('"');
      else
        ++quotes;
      slashes = 0;
      // A run of quotes: each counts, and every third gives a literal one.
      for (; i + 1 < n && Line[i + 1] == C('"'); ++i) {
        if (++quotes == 3) {
          arg += C('"');
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
    }
    arg.append(slashes, C('\\'));
    args.push_back(arg);
    while (i < n && blank(Line[i])) ++i;
  }
  return args;
}

std::vector<std::string> SplitCommandLine(const std::string& Line) { return Split(Line); }
std::vector<std::wstring> SplitCommandLine(const std::wstring& Line) { return Split(Line); }

}  // namespace rtl
