#include "archive/VersionInfo.h"

#include <cstdio>
#include <vector>

#include "rtl/Coding.h"
#include "rtl/Locale.h"
#include "rtl/Streams.h"

const char* const TVersionInfoResource::kKeys[kStringCount] = {
    "CompanyName",    "FileDescription", "FileVersion",      "InternalName",
    "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
    "ProductVersion", "Comments",        "BuildFlags",
};

namespace {

constexpr uint16_t kVersionResourceId = 1;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;

size_t Align4(size_t At) { return (At + 3) & ~size_t(3); }

// One block of the tree, as offsets into the resource's bytes.
struct TBlock {
  size_t end = 0;         // one past its last byte (within its parent)
  std::u16string key;     // single-byte keys widened byte by byte
  size_t value = 0;       // offset of the value
  size_t valueBytes = 0;  // the value's declared bytes that lie in the block
  size_t children = 0;    // offset of the first child
};

class TBlockReader {
 public:
  TBlockReader(const uint8_t* Data, size_t Size, bool Wide) : p_(Data), size_(Size), wide_(Wide) {}

  size_t Size() const { return size_; }

  // The block at At within [At, Limit); false when its header or key does
  // not fit there. A length beyond Limit is cut to it.
  bool Read(size_t At, size_t Limit, TBlock& B) const {
    const size_t head = wide_ ? 6 : 4;
    if (At > Limit || Limit - At < head) return false;
    size_t length = rtl::GetU16(p_ + At);
    if (length < head) return false;
    B.end = At + (length < Limit - At ? length : Limit - At);
    size_t declared = rtl::GetU16(p_ + At + 2);
    if (wide_ && rtl::GetU16(p_ + At + 4) == 1) declared *= 2;  // UTF-16 units
    B.key.clear();
    size_t at = At + head;
    for (;;) {
      if (at + Unit() > B.end) return false;
      char16_t c = Char(at);
      at += Unit();
      if (c == 0) break;
      B.key.push_back(c);
    }
    B.value = Align4(at) < B.end ? Align4(at) : B.end;
    B.valueBytes = declared < B.end - B.value ? declared : B.end - B.value;
    size_t after = Align4(B.value + declared);
    B.children = after < B.end ? after : B.end;
    return true;
  }

  // Calls Visit for each child of Parent until it returns false.
  template <typename F>
  void ForEachChild(const TBlock& Parent, F Visit) const {
    TBlock child;
    // Each block is at least its header long, so the walk advances.
    for (size_t at = Parent.children; Read(at, Parent.end, child); at = Align4(child.end))
      if (!Visit(child)) return;
  }

  // A text value: its characters up to a NUL or the block's end. The
  // declared length is not trusted for the text's end: writers disagree on
  // whether it counts characters or bytes.
  std::string Text(const TBlock& B) const {
    if (B.valueBytes == 0) return std::string();
    std::u16string wide;
    std::string narrow;
    for (size_t at = B.value; at + Unit() <= B.end; at += Unit()) {
      char16_t c = Char(at);
      if (c == 0) break;
      if (wide_)
        wide.push_back(c);
      else
        narrow.push_back(char(c));
    }
    return wide_ ? rtl::WideToText(wide) : narrow;
  }

  uint32_t U32(size_t At) const { return rtl::GetU32(p_ + At); }

 private:
  size_t Unit() const { return wide_ ? 2 : 1; }
  char16_t Char(size_t At) const { return wide_ ? char16_t(rtl::GetU16(p_ + At)) : p_[At]; }

  const uint8_t* p_;
  size_t size_;
  bool wide_;
};

bool SameKey(const std::u16string& Key, const char* Name) {
  size_t i = 0;
  for (; Name[i]; ++i) {
    if (i >= Key.size()) return false;
    char16_t a = Key[i], b = char16_t(uint8_t(Name[i]));
    if (a >= 'a' && a <= 'z') a = char16_t(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = char16_t(b - 'a' + 'A');
    if (a != b) return false;
  }
  return i == Key.size();
}

std::string Quad(uint32_t Most, uint32_t Least) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", Most >> 16, Most & 0xFFFF, Least >> 16,
                Least & 0xFFFF);
  return buf;
}

}  // namespace

void TVersionInfoResource::Clear() {
  found_ = false;
  for (std::string& s : strings_) s.clear();
  fileVersion_.clear();
  productVersion_.clear();
}

void TVersionInfoResource::SetFileName(const std::string& Path) {
  fileName_ = Path;
  Clear();
  try {
    TFileStream file(Path, fmOpenRead | fmShareDenyNone);
    TBufferedReader reader(file, 4096);
    Read(reader);
  } catch (const Exception&) {
    Clear();  // an unreadable file has no version information
  }
}

void TVersionInfoResource::Read(TBufferedReader& File) {
  Clear();
  TExeResources res(File);
  std::vector<uint8_t> bytes;
  if (!res.HasResources() || !res.Find(kRtVersion, kVersionResourceId, bytes)) return;
  Parse(bytes.data(), bytes.size(), res.Format() == TExeFormat::PE);
}

bool TVersionInfoResource::Parse(const uint8_t* Data, size_t Size, bool Wide) {
  Clear();
  TBlockReader r(Data, Size, Wide);
  TBlock root;
  if (!r.Read(0, Size, root)) return false;
  found_ = true;
  if (root.valueBytes >= 24 && r.U32(root.value) == kFixedSignature) {
    fileVersion_ = Quad(r.U32(root.value + 8), r.U32(root.value + 12));
    productVersion_ = Quad(r.U32(root.value + 16), r.U32(root.value + 20));
  }

  // The first translation names the string table to read.
  std::string table;
  r.ForEachChild(root, [&](const TBlock& var) {
    if (!SameKey(var.key, "VarFileInfo")) return true;
    r.ForEachChild(var, [&](const TBlock& t) {
      if (!SameKey(t.key, "Translation")) return true;
      if (t.valueBytes >= 4) {
        uint32_t pair = r.U32(t.value);
        char key[16];
        std::snprintf(key, sizeof key, "%04x%04x", pair & 0xFFFF, pair >> 16);
        table = key;
      }
      return false;
    });
    return table.empty();
  });
  if (table.empty()) return true;

  bool read = false;
  r.ForEachChild(root, [&](const TBlock& sfi) {
    if (!SameKey(sfi.key, "StringFileInfo")) return true;
    r.ForEachChild(sfi, [&](const TBlock& st) {
      if (!SameKey(st.key, table.c_str())) return true;
      r.ForEachChild(st, [&](const TBlock& s) {
        for (int i = 0; i < kStringCount; ++i)
          if (strings_[i].empty() && SameKey(s.key, kKeys[i])) strings_[i] = r.Text(s);
        return true;
      });
      read = true;
      return false;
    });
    return !read;
  });
  return true;
}

const std::string& TVersionInfoResource::GetVersionString(int Index) const {
  static const std::string kNone;
  return Index >= 0 && Index < kStringCount ? strings_[Index] : kNone;
}
