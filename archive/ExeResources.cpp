/*
 * Finds resources in PE and NE executables by walking their tables directly in the file. The
 * constructor identifies the format and locates the resource tree or table, leaving treeFile_ at
 * -1 when there is none, which makes Find fail at once. Find then hands over to the PE or NE walk,
 * and LoadString is built on Find, decoding one string out of a block. All reads share the
 * position of file_, so each walk seeks by absolute offset, except that a name's characters are
 * read straight after its length.
 */
#include "archive/ExeResources.h"

#include <cstring>

#include "rtl/Coding.h"

namespace {

constexpr uint16_t kLangNeutral = 0x0000;
constexpr uint16_t kLangEnglishUS = 0x0409;

char AsciiUpper(uint32_t C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : char(C); }

// The limit of 128 must come first: AsciiUpper narrows to char, so a stored 0x0141 would otherwise
// become 0x41 and match "A". A wanted byte of 128 or more matches nothing.
bool SameLetter(uint32_t Stored, char Wanted) {
  return Stored < 128 && AsciiUpper(Stored) == AsciiUpper(uint8_t(Wanted));
}

}  // namespace

TExeResources::TExeResources(TBufferedReader& File) : file_(File) {
  uint8_t dos[64];
  // Only two bytes are read at first, so a file too short for the whole DOS header still reports
  // Dos.
  if (!ReadAt(0, dos, 2) || dos[0] != 'M' || dos[1] != 'Z') return;
  format_ = TExeFormat::Dos;
  if (!ReadAt(0, dos, sizeof dos)) return;
  int64_t at = rtl::GetU32(dos + 60);
  uint8_t sig[4];
  if (!ReadAt(at, sig, sizeof sig)) return;
  if (std::memcmp(sig, "PE\0\0", 4) == 0) {
    format_ = TExeFormat::PE;
    // The format stays PE even when no usable tree is found; only treeFile_ tells whether Find can
    // work.
    if (!ReadPE(at)) treeFile_ = -1;
  } else if (sig[0] == 'N' && sig[1] == 'E') {
    format_ = TExeFormat::NE;
    if (!ReadNE(at)) treeFile_ = -1;
  }
}

// On success the position is left just past the Count bytes, which PENameIs and NENameIs rely on
// to read the characters that follow a length.
bool TExeResources::ReadAt(int64_t Pos, void* Buffer, size_t Count) {
  if (Pos < 0 || Pos > file_.Size()) return false;
  file_.Seek(Pos);
  return file_.ReadExact(Buffer, Count);
}

// ---------------------------------------------------------------------------
// PE

bool TExeResources::ReadPE(int64_t At) {
  uint8_t hdr[24];
  if (!ReadAt(At, hdr, sizeof hdr)) return false;
  uint16_t nsec = rtl::GetU16(hdr + 6);
  uint16_t optSize = rtl::GetU16(hdr + 20);
  // 240 bytes hold the larger layout with 16 directories: 112 + 16 * 8. A shorter optional header
  // is caught by the cursor checks below.
  uint8_t opt[240] = {};
  size_t optRead = optSize < sizeof opt ? optSize : sizeof opt;
  if (!ReadAt(At + 24, opt, optRead)) return false;
  rtl::ByteCursor oc(opt, optRead);
  uint16_t magic = oc.u16();
  size_t countAt, dirsAt;
  if (magic == 0x10B) {
    countAt = 92, dirsAt = 96;
  } else if (magic == 0x20B) {
    countAt = 108, dirsAt = 112;
  } else {
    return false;
  }
  if (!oc.seek(countAt)) return false;
  uint32_t ndirs = oc.u32();
  // Directory 2 lies two 8-byte entries into the array, at offset 112 for PE32 and 128 for PE32+.
  if (!oc.seek(dirsAt + 2 * 8) || ndirs < 3) return false;
  uint32_t rva = oc.u32(), size = oc.u32();
  if (!oc.ok() || rva == 0 || size == 0) return false;

  // Sections: each read is checked, so a count larger than the file ends
  // the table at the file's end.
  int64_t secAt = At + 24 + optSize;
  // The cap of 96 limits only the reservation; further sections are still added.
  sections_.reserve(nsec < 96 ? nsec : 96);
  for (uint16_t i = 0; i < nsec; ++i) {
    uint8_t s[40];
    if (!ReadAt(secAt + int64_t(i) * 40, s, sizeof s)) break;
    sections_.push_back({rtl::GetU32(s + 12), rtl::GetU32(s + 16), rtl::GetU32(s + 20)});
  }
  // The tree may use what is left of its section after its start.
  int64_t tree = -1;
  for (const Section& s : sections_) {
    // For a section at RVA 0x3000 with 0x800 raw bytes and a tree at 0x3100, the tree starts 0x100
    // into the raw data and treeSize_ is 0x700. At least 16 bytes must remain, the size of a
    // directory header.
    if (rva < s.rva || rva - s.rva >= s.span || s.span - (rva - s.rva) < 16) continue;
    tree = int64_t(s.file) + (rva - s.rva);
    treeSize_ = s.span - (rva - s.rva);
    break;
  }
  if (tree < 0 || tree + 16 > file_.Size()) return false;
  int64_t inFile = file_.Size() - tree;
  if (inFile < int64_t(treeSize_)) treeSize_ = uint32_t(inFile);
  treeRva_ = rva;
  treeFile_ = tree;
  return true;
}

int64_t TExeResources::RvaToFile(uint32_t Rva, uint32_t Size) const {
  for (const Section& s : sections_) {
    if (Rva < s.rva) continue;
    // The sums are done in 64 bits so that large values cannot wrap. With 0x800 raw bytes, an
    // offset of 0x7F0 and a Size of 0x20 do not fit, as only 0x10 bytes are left.
    uint64_t into = uint64_t(Rva) - s.rva;
    if (into >= s.span || uint64_t(Size) > uint64_t(s.span) - into) continue;
    int64_t at = int64_t(s.file) + int64_t(into);
    if (at + int64_t(Size) > file_.Size()) return -1;
    return at;
  }
  return -1;
}

bool TExeResources::PENameIs(uint32_t NameOffset, const std::string& Name) {
  uint8_t len[2];
  if (uint64_t(NameOffset) + 2 > treeSize_ || !ReadAt(treeFile_ + NameOffset, len, 2)) return false;
  uint16_t n = rtl::GetU16(len);
  // Comparing the lengths first means the buffer below is never larger than the wanted name needs.
  if (n != Name.size() || uint64_t(NameOffset) + 2 + 2ull * n > treeSize_) return false;
  std::vector<uint8_t> chars(2ull * n);
  if (!file_.ReadExact(chars.data(), chars.size())) return false;
  for (size_t i = 0; i < n; ++i)
    if (!SameLetter(rtl::GetU16(&chars[2 * i]), Name[i])) return false;
  return true;
}

int64_t TExeResources::PickEntry(uint32_t Dir, const TResId* Key) {
  uint8_t hdr[16];
  if (uint64_t(Dir) + 16 > treeSize_ || !ReadAt(treeFile_ + Dir, hdr, sizeof hdr)) return -1;
  uint32_t count = uint32_t(rtl::GetU16(hdr + 12)) + rtl::GetU16(hdr + 14);
  // Entries that would lie past the tree are not there.
  uint64_t room = (treeSize_ - (uint64_t(Dir) + 16)) / 8;
  if (count > room) count = uint32_t(room);
  // Read the whole entry array at once; it is at most 128 KiB.
  std::vector<uint8_t> entries(size_t(count) * 8);
  if (count && !ReadAt(treeFile_ + Dir + 16, entries.data(), entries.size())) return -1;
  int64_t first = -1, english = -1;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t name = rtl::GetU32(&entries[8 * k]);
    uint32_t target = rtl::GetU32(&entries[8 * k + 4]);
    bool named = (name & 0x80000000u) != 0;
    if (!Key) {
      if (named) continue;
      // Neutral wins at once, while the other choices wait for the end of the loop: 0x0407 then
      // 0x0409 yields the second, 0x0407 then 0x0411 the first.
      if (name == kLangNeutral) return target;
      if (name == kLangEnglishUS && english < 0) english = target;
      if (first < 0) first = target;
    } else if (Key->IsName()) {
      if (named && PENameIs(name & 0x7FFFFFFFu, Key->Name)) return target;
    } else if (!named && name == Key->Id) {
      return target;
    }
  }
  return english >= 0 ? english : first;
}

bool TExeResources::FindPE(const TResId& Type, const TResId& Name, std::vector<uint8_t>& Bytes) {
  // Type and name lead to subdirectories, the language to a data entry;
  // anything else is a malformed tree.
  int64_t t = PickEntry(0, &Type);
  // The test for -1 is needed as well, since -1 has bit 31 set and would pass for a subdirectory.
  // The walk has exactly three levels, so directories that point back at each other cannot make it
  // loop.
  if (t < 0 || !(t & 0x80000000)) return false;
  int64_t n = PickEntry(uint32_t(t & 0x7FFFFFFF), &Name);
  if (n < 0 || !(n & 0x80000000)) return false;
  int64_t l = PickEntry(uint32_t(n & 0x7FFFFFFF), nullptr);
  if (l < 0 || (l & 0x80000000)) return false;
  uint8_t data[16];
  if (uint64_t(l) + 16 > treeSize_ || !ReadAt(treeFile_ + l, data, sizeof data)) return false;
  uint32_t rva = rtl::GetU32(data), size = rtl::GetU32(data + 4);
  // The data entry is found by tree offset, but it gives its bytes by RVA, which may lie in
  // another section. RvaToFile also confirms that the file holds size bytes before Bytes is
  // resized.
  int64_t at = RvaToFile(rva, size);
  if (at < 0) return false;
  Bytes.resize(size);
  return size == 0 || ReadAt(at, Bytes.data(), size);
}

// ---------------------------------------------------------------------------
// NE

bool TExeResources::ReadNE(int64_t At) {
  uint8_t hdr[64];
  if (!ReadAt(At, hdr, sizeof hdr)) return false;
  uint16_t table = rtl::GetU16(hdr + 36);
  uint16_t resident = rtl::GetU16(hdr + 38);
  if (table == 0 || table == resident) return false;  // no resources
  uint8_t shift[2];
  if (!ReadAt(At + table, shift, 2)) return false;
  alignShift_ = rtl::GetU16(shift);
  // With a shift of at most 15, a 16-bit count of units stays below 2 GiB.
  if (alignShift_ > 15) return false;
  // Name offsets count from this point, the shift word itself; the type records begin 2 bytes
  // later.
  treeFile_ = At + table;
  return true;
}

bool TExeResources::NENameIs(uint16_t NameOffset, const std::string& Name) {
  uint8_t len;
  if (!ReadAt(treeFile_ + NameOffset, &len, 1) || len != Name.size()) return false;
  std::string s(len, '\0');
  if (!file_.ReadExact(s.data(), len)) return false;
  for (size_t i = 0; i < len; ++i)
    if (!SameLetter(uint8_t(s[i]), Name[i])) return false;
  return true;
}

bool TExeResources::FindNE(const TResId& Type, const TResId& Name, std::vector<uint8_t>& Bytes) {
  // Comparing a name moves the file position, which is harmless because the loops below read each
  // record at an absolute offset.
  auto matches = [&](uint16_t stored, const TResId& key) {
    if (key.IsName()) return !(stored & 0x8000) && NENameIs(stored, key.Name);
    return stored == (0x8000 | key.Id);
  };
  // Every type record moves the walk forward by at least 8 bytes, and a
  // read past the end stops it.
  int64_t pos = treeFile_ + 2;
  for (;;) {
    uint8_t rec[8];
    if (!ReadAt(pos, rec, sizeof rec)) return false;
    uint16_t type = rtl::GetU16(rec), count = rtl::GetU16(rec + 2);
    if (type == 0) return false;
    int64_t first = pos + 8;
    pos = first + int64_t(count) * 12;
    if (!matches(type, Type)) continue;
    for (uint16_t k = 0; k < count; ++k) {
      uint8_t r[12];
      if (!ReadAt(first + int64_t(k) * 12, r, sizeof r)) return false;
      if (!matches(rtl::GetU16(r + 6), Name)) continue;
      // With a shift of 4, a stored offset of 0x120 means file offset 0x1200.
      int64_t at = int64_t(rtl::GetU16(r)) << alignShift_;
      int64_t len = int64_t(rtl::GetU16(r + 2)) << alignShift_;
      // The length is rounded up to the alignment; the last resource may
      // end with the file before its rounded length does.
      if (at >= file_.Size()) return false;
      if (len > file_.Size() - at) len = file_.Size() - at;
      Bytes.resize(size_t(len));
      return len == 0 || ReadAt(at, Bytes.data(), size_t(len));
    }
    // The first type record that matches decides; later ones are not searched.
    return false;
  }
}

// ---------------------------------------------------------------------------

bool TExeResources::Find(const TResId& Type, const TResId& Name, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  if (treeFile_ < 0) return false;
  bool ok = format_ == TExeFormat::PE ? FindPE(Type, Name, Bytes) : FindNE(Type, Name, Bytes);
  // A failed read can leave Bytes already resized, so it is emptied again.
  if (!ok) Bytes.clear();
  return ok;
}

bool TExeResources::LoadString(uint16_t Id, std::string& Text) {
  Text.clear();
  std::vector<uint8_t> block;
  // String 291 is in block 291 / 16 + 1 = 19 at index 3, so the loop below steps over three
  // strings before copying the fourth.
  if (!Find(kRtString, uint16_t((Id >> 4) + 1), block)) return false;
  rtl::ByteCursor c(block.data(), block.size());
  bool wide = format_ == TExeFormat::PE;
  for (unsigned k = 0; k <= (Id & 15u); ++k) {
    size_t n = wide ? c.u16() : c.u8();
    // The length must be readable and its characters must fit in the block, for the skipped
    // strings too; n counts characters, which take two bytes each in PE.
    if (!c.ok() || !c.has(wide ? 2 * n : n)) return false;
    if (k < (Id & 15u)) {
      c.skip(wide ? 2 * n : n);
      continue;
    }
    Text.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      uint32_t ch = wide ? c.u16() : c.u8();
      Text += ch < 256 ? char(ch) : '?';
    }
  }
  return true;
}
