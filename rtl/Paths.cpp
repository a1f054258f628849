#include "rtl/Paths.h"

#include <vector>

#include "rtl/FileSys.h"

namespace rtl {
namespace {

// Index just past the last delimiter (or drive colon), 0 when none.
size_t NameStart(std::string_view Path) {
  for (size_t i = Path.size(); i > 0; --i) {
    char c = Path[i - 1];
    if (IsPathDelimiter(c) || (kWindows && c == ':')) return i;
  }
  return 0;
}

// Index of the extension's dot within the last component, npos when none.
size_t ExtStart(std::string_view Path) {
  size_t start = NameStart(Path);
  size_t dot = Path.rfind('.');
  return dot != std::string_view::npos && dot >= start ? dot : std::string_view::npos;
}

}  // namespace

bool IsPathDelimiter(char C) { return C == '/' || (kWindows && C == '\\'); }

std::string ExtractFilePath(std::string_view Path) {
  return std::string(Path.substr(0, NameStart(Path)));
}

std::string ExtractFileName(std::string_view Path) {
  return std::string(Path.substr(NameStart(Path)));
}

std::string ExtractFileExt(std::string_view Path) {
  size_t dot = ExtStart(Path);
  return dot == std::string_view::npos ? std::string() : std::string(Path.substr(dot));
}

std::string ChangeFileExt(std::string_view Path, std::string_view Ext) {
  size_t dot = ExtStart(Path);
  std::string s(Path.substr(0, dot == std::string_view::npos ? Path.size() : dot));
  s += Ext;
  return s;
}

std::string IncludeTrailingPathDelimiter(std::string_view Path) {
  std::string s(Path);
  if (s.empty() || !IsPathDelimiter(s.back())) s += PathDelim;
  return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view Path) {
  std::string s(Path);
  // The root keeps its delimiter ("/" and "C:\" stay what they are).
  if (s.size() > 1 && IsPathDelimiter(s.back()) && !(kWindows && s.size() == 3 && s[1] == ':'))
    s.pop_back();
  return s;
}

bool IsAbsolutePath(std::string_view Path) {
  if (kWindows) {
    if (Path.size() >= 3 && Path[1] == ':' && IsPathDelimiter(Path[2])) return true;
    return Path.size() >= 2 && IsPathDelimiter(Path[0]) && IsPathDelimiter(Path[1]);  // UNC
  }
  return !Path.empty() && Path[0] == '/';
}

// Drops "." components and resolves ".." against the component before it,
// never above the root.
static std::string Normalize(const std::string& Abs) {
  size_t rootLen = 1;
  if (kWindows) {
    if (Abs.size() >= 3 && Abs[1] == ':') {
      rootLen = 3;
    } else {  // \\server\share\ is the root of a UNC path
      size_t p = Abs.find_first_of("\\/", 2);
      p = p == std::string::npos ? Abs.size() : Abs.find_first_of("\\/", p + 1);
      rootLen = p == std::string::npos ? Abs.size() : p + 1;
    }
  }
  std::string root = Abs.substr(0, rootLen);
  if (kWindows && !root.empty() && !IsPathDelimiter(root.back())) root += PathDelim;
  std::vector<std::string> parts;
  size_t i = rootLen;
  while (i <= Abs.size()) {
    size_t j = i;
    while (j < Abs.size() && !IsPathDelimiter(Abs[j])) ++j;
    std::string part = Abs.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += PathDelim;
    out += parts[k];
  }
  // A trailing delimiter of the input says "folder": keep it.
  if (!parts.empty() && Abs.size() > rootLen && IsPathDelimiter(Abs.back())) out += PathDelim;
  return out;
}

std::string ExpandFileName(std::string_view Path) {
  std::string p(Path);
  if (kWindows)
    for (char& c : p)
      if (c == '/') c = '\\';
  if (IsAbsolutePath(p)) return Normalize(p);
  std::string cur = CurrentFolder();
  if (kWindows && !p.empty() && p[0] == '\\') return Normalize(cur.substr(0, 2) + p);
  if (kWindows && p.size() >= 2 && p[1] == ':') {
    // "C:name" is relative to the drive's current folder: the current
    // folder when it is on that drive, else the drive's root.
    bool here = cur.size() >= 2 && cur[1] == ':' && (cur[0] | 0x20) == (p[0] | 0x20);
    std::string base = here ? IncludeTrailingPathDelimiter(cur) : p.substr(0, 2) + "\\";
    return Normalize(base + p.substr(2));
  }
  return Normalize(IncludeTrailingPathDelimiter(cur) + p);
}

std::string ArchiveNameToPath(std::string_view Name) {
  std::string s(Name);
  for (char& c : s)
    if (c == '/' || c == '\\') c = PathDelim;
  return s;
}

}  // namespace rtl
