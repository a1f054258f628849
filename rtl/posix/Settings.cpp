// TSettings on POSIX: one INI file. Sections are "[Section]" lines, values
// "Ident=Value" lines; section and value names are matched without regard
// to case, as registry names are. The file is read afresh when it changed on
// disk (looked at before every read, or once for a batch of reads), and
// every write rewrites it whole through a working file that then replaces
// it, so a reader never sees half a file.
//
// A value's backslashes and line breaks are written as "\\", "\n" and "\r"
// so that any string survives the round trip.
#include "rtl/Settings.h"

#include <cstdlib>
#include <vector>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace {

struct Entry {
  std::string ident, value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char n = i + 1 < s.size() ? s[i + 1] : 0;
    if (s[i] == '\\' && (n == '\\' || n == 'n' || n == 'r')) {
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
      ++i;
    } else {  // any other backslash stands for itself
      out += s[i];
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

struct TSettings::Impl {
  std::string path;
  std::vector<Section> sections;
  TFileTime stamp = -1;
  int64_t size = -1;
  int batch = 0;        // open TReadBatch scopes
  bool looked = false;  // the file was looked at in the current batch

  // Reads the file when it changed since the last look. A read inside a
  // batch that has looked already takes what is in memory.
  void Refresh(bool ForWrite = false) {
    if (batch > 0 && looked && !ForWrite) return;
    looked = batch > 0;
    TFileTime t = -1;
    int64_t n = -1;
    if (!rtl::FileStamp(path, t, n)) {
      sections.clear();
      stamp = -1;
      size = -1;
      return;
    }
    if (t == stamp && n == size) return;
    sections.clear();
    TMemoryStream m;
    try {
      m.LoadFromFile(path);
    } catch (const EStreamError&) {
      return;
    }
    stamp = t;
    size = n;
    std::string text(m.Bytes().begin(), m.Bytes().end());
    Section* cur = nullptr;
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      if (j == std::string::npos) j = text.size();
      std::string line = text.substr(i, j - i);
      i = j + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string t2 = Trim(line);
      if (t2.empty() || t2[0] == ';' || t2[0] == '#') continue;
      if (t2[0] == '[' && t2.back() == ']') {
        cur = Find(t2.substr(1, t2.size() - 2), true);
        continue;
      }
      size_t eq = line.find('=');
      if (!cur || eq == std::string::npos) continue;
      std::string ident = Trim(line.substr(0, eq));
      std::string value = Unescape(line.substr(eq + 1));
      if (Entry* e = FindEntry(*cur, ident))
        e->value = value;
      else
        cur->entries.push_back({ident, value});
    }
  }

  Section* Find(const std::string& name, bool create) {
    for (auto& s : sections)
      if (SameName(s.name, name)) return &s;
    if (!create) return nullptr;
    sections.push_back({name, {}});
    return &sections.back();
  }

  static Entry* FindEntry(Section& s, const std::string& ident) {
    for (auto& e : s.entries)
      if (SameName(e.ident, ident)) return &e;
    return nullptr;
  }

  const Entry* Lookup(const std::string& section, const std::string& ident) {
    Refresh();
    Section* s = Find(section, false);
    return s ? FindEntry(*s, ident) : nullptr;
  }

  std::string Serialize() const {
    std::string out;
    for (const auto& s : sections) {
      if (s.entries.empty()) continue;
      if (!out.empty()) out += "\n";
      out += "[" + s.name + "]\n";
      for (const auto& e : s.entries) out += e.ident + "=" + Escape(e.value) + "\n";
    }
    return out;
  }

  void Save() {
    std::string folder = rtl::ExtractFilePath(path);
    if (!folder.empty() && !rtl::ForceFolders(folder))
      throw Exception("Cannot create folder \"" + folder + "\". " + rtl::LastErrorMessage());
    std::string temp = rtl::MakeWorkFile("VST", folder.empty() ? rtl::CurrentFolder() : folder);
    if (temp.empty())
      throw Exception("Cannot write settings \"" + path + "\". " + rtl::LastErrorMessage());
    try {
      std::string text = Serialize();
      {
        TFileStream f(temp, fmCreate);
        f.WriteBuffer(text.data(), int64_t(text.size()));
        f.Flush();
      }
      if (!rtl::ReplaceFile(temp, path))
        throw Exception("Cannot write settings \"" + path + "\". " + rtl::LastErrorMessage());
    } catch (const EStreamError&) {
      std::string reason = rtl::LastErrorMessage();
      rtl::RemoveFile(temp);
      throw Exception("Cannot write settings \"" + path + "\". " + reason);
    } catch (...) {
      rtl::RemoveFile(temp);
      throw;
    }
    stamp = -1;  // read back on the next look
    looked = false;
  }
};

static std::string DefaultIniPath(const std::string& Key) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  std::string rel = Key;
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rtl::IncludeTrailingPathDelimiter(base) + rel + ".ini";
}

TSettings::TSettings(const std::string& Key, const std::string& IniPath) : impl_(new Impl) {
  impl_->path = IniPath.empty() ? DefaultIniPath(Key) : IniPath;
  location_ = impl_->path;
}

TSettings::~TSettings() { delete impl_; }

void TSettings::BeginReads() {
  if (impl_->batch++ == 0) impl_->looked = false;
}

void TSettings::EndReads() {
  if (--impl_->batch == 0) impl_->looked = false;
}

std::string TSettings::ReadString(const std::string& Section, const std::string& Ident,
                                  const std::string& Default) {
  const Entry* e = impl_->Lookup(Section, Ident);
  return e ? e->value : Default;
}

void TSettings::WriteString(const std::string& Section, const std::string& Ident,
                            const std::string& Value) {
  impl_->Refresh(true);
  ::Section* s = impl_->Find(Section, true);
  if (Entry* e = Impl::FindEntry(*s, Ident))
    e->value = Value;
  else
    s->entries.push_back({Ident, Value});
  impl_->Save();
}

bool TSettings::ValueExists(const std::string& Section, const std::string& Ident) {
  return impl_->Lookup(Section, Ident) != nullptr;
}

void TSettings::EraseAll() {
  impl_->sections.clear();
  impl_->stamp = -1;
  impl_->looked = false;
  if (rtl::FileExists(impl_->path)) rtl::RemoveFile(impl_->path);
}
