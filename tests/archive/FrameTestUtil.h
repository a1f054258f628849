// Test helpers of the archive frame: a component that publishes every
// property, and builders of tiny executables (DOS stubs, PE and NE images
// with resources) and archives for the cases no real fixture shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/AwkMain.h"
#include "archive/ExeResources.h"
#include "rtl/Coding.h"

namespace frametest {

// TZipCommon with its whole surface public.
class TProbe : public TZipCommon {
 public:
  using TZipCommon::ArcType;
  using TZipCommon::BuildOutputPath;
  using TZipCommon::ExtractDir;
  using TZipCommon::FileSpec;
  using TZipCommon::Passwords;
  using TZipCommon::ProgressNotify;
  using TZipCommon::SetArcType;
  using TZipCommon::SetDateTo;
  using TZipCommon::SetExtractDir;
  using TZipCommon::SetFileSpec;
  using TZipCommon::SetPasswords;
  using TZipCommon::SetSetDateTo;
  using TZipCommon::SetZipCmntBufSize;
  using TZipCommon::ShowBlankDirs;
  using TZipCommon::ZipCmntBufSize;
  void SetCurrentName(const std::string& N) { entry_.FileName = N; }
};

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& B, size_t At, uint16_t V) {
  if (B.size() < At + 2) B.resize(At + 2);
  rtl::PutU16(&B[At], V);
}
inline void Put32(Bytes& B, size_t At, uint32_t V) {
  if (B.size() < At + 4) B.resize(At + 4);
  rtl::PutU32(&B[At], V);
}
inline void Append(Bytes& B, const Bytes& More) { B.insert(B.end(), More.begin(), More.end()); }
inline void Append(Bytes& B, const std::string& More) {
  B.insert(B.end(), More.begin(), More.end());
}
inline void PadTo(Bytes& B, size_t Size) {
  if (B.size() < Size) B.resize(Size, 0);
}

// A DOS header whose page fields say the image ends at ImageEnd (with the
// last page stored as 0 bytes when FullPageAsZero and ImageEnd is a
// multiple of 512), and whose new-header offset is NewHeader.
inline Bytes DosHeader(uint32_t ImageEnd, bool FullPageAsZero = false, uint32_t NewHeader = 0) {
  Bytes b(64, 0);
  b[0] = 'M', b[1] = 'Z';
  uint16_t last = uint16_t(ImageEnd % 512), pages = uint16_t((ImageEnd + 511) / 512);
  if (last == 0 && !FullPageAsZero) last = 512;
  Put16(b, 2, last);
  Put16(b, 4, pages);
  Put32(b, 60, NewHeader);
  return b;
}

struct TRes {
  TResId Type;
  TResId Name;
  uint16_t Lang;
  Bytes Data;
};

// A string table block: 16 strings, PE style (16-bit lengths, UTF-16) or NE
// style (8-bit lengths, single bytes).
inline Bytes StringBlock(const std::map<int, std::string>& Strings, bool Wide) {
  Bytes b;
  for (int k = 0; k < 16; ++k) {
    auto it = Strings.find(k);
    std::string s = it == Strings.end() ? std::string() : it->second;
    if (Wide) {
      Put16(b, b.size(), uint16_t(s.size()));
      for (char c : s) Put16(b, b.size(), uint8_t(c));
    } else {
      b.push_back(uint8_t(s.size()));
      Append(b, s);
    }
  }
  return b;
}

// The resource tree of a PE image, laid out as linkers do: directories,
// data entries, names, then the data; offsets relative to the tree, data
// RVAs from TreeRva. Resources of one type (and one name) must be adjacent.
inline Bytes PeResourceTree(const std::vector<TRes>& Rs, uint32_t TreeRva) {
  auto same = [](const TResId& a, const TResId& b) { return a.Name == b.Name && a.Id == b.Id; };
  // Runs [i, j) of Rs with the same key at one level.
  auto runs = [&](size_t from, size_t to, auto key) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = from; i < to;) {
      size_t j = i;
      while (j < to && same(key(Rs[j]), key(Rs[i]))) ++j;
      out.push_back({i, j});
      i = j;
    }
    return out;
  };
  Bytes t;
  std::vector<std::pair<size_t, std::string>> names;   // entry name field -> name
  std::vector<std::pair<size_t, const TRes*>> leaves;  // entry target field -> resource
  auto dir = [&](size_t count) {
    size_t at = t.size();
    PadTo(t, at + 16 + 8 * count);
    Put16(t, at + 14, uint16_t(count));
    return at;
  };
  auto entryName = [&](size_t field, const TResId& id) {
    if (id.IsName())
      names.push_back({field, id.Name});
    else
      Put32(t, field, id.Id);
  };
  auto typeRuns = runs(0, Rs.size(), [](const TRes& r) -> const TResId& { return r.Type; });
  size_t root = dir(typeRuns.size());
  for (size_t a = 0; a < typeRuns.size(); ++a) {
    auto [ti, tj] = typeRuns[a];
    entryName(root + 16 + 8 * a, Rs[ti].Type);
    auto nameRuns = runs(ti, tj, [](const TRes& r) -> const TResId& { return r.Name; });
    size_t typeDir = dir(nameRuns.size());
    Put32(t, root + 16 + 8 * a + 4, 0x80000000u | uint32_t(typeDir));
    for (size_t b = 0; b < nameRuns.size(); ++b) {
      auto [ni, nj] = nameRuns[b];
      entryName(typeDir + 16 + 8 * b, Rs[ni].Name);
      size_t nameDir = dir(nj - ni);
      Put32(t, typeDir + 16 + 8 * b + 4, 0x80000000u | uint32_t(nameDir));
      for (size_t l = ni; l < nj; ++l) {
        Put32(t, nameDir + 16 + 8 * (l - ni), Rs[l].Lang);
        leaves.push_back({nameDir + 16 + 8 * (l - ni) + 4, &Rs[l]});
      }
    }
  }
  size_t entries = t.size();
  PadTo(t, entries + 16 * leaves.size());
  for (auto& [field, name] : names) {
    Put32(t, field, 0x80000000u | uint32_t(t.size()));
    Put16(t, t.size(), uint16_t(name.size()));
    for (char c : name) Put16(t, t.size(), uint8_t(c));
  }
  for (size_t k = 0; k < leaves.size(); ++k) {
    PadTo(t, (t.size() + 3) & ~size_t(3));
    size_t de = entries + 16 * k;
    Put32(t, leaves[k].first, uint32_t(de));
    Put32(t, de, TreeRva + uint32_t(t.size()));
    Put32(t, de + 4, uint32_t(leaves[k].second->Data.size()));
    Append(t, leaves[k].second->Data);
  }
  return t;
}

// A PE image (PE32, or PE32+ when Wide64) whose only section holds the
// resource tree. The DOS header says the image ends at 512.
inline Bytes PeImage(const std::vector<TRes>& Rs, bool Wide64 = false) {
  const uint32_t kRva = 0x1000, kRaw = 0x200;
  Bytes tree = PeResourceTree(Rs, kRva);
  Bytes b = DosHeader(512, false, 64);
  Append(b, std::string("PE\0\0", 4));
  uint16_t optSize = Wide64 ? 240 : 224;
  Put16(b, 68, 0x14C);
  Put16(b, 70, 1);  // one section
  Put16(b, 84, optSize);
  size_t opt = 88;
  PadTo(b, opt + optSize);
  Put16(b, opt, Wide64 ? 0x20B : 0x10B);
  size_t dirs = opt + (Wide64 ? 112 : 96);
  Put32(b, opt + (Wide64 ? 108 : 92), 16);
  Put32(b, dirs + 16, kRva);
  Put32(b, dirs + 20, uint32_t(tree.size()));
  size_t sec = opt + optSize;
  PadTo(b, sec + 40);
  std::memcpy(&b[sec], ".rsrc\0\0\0", 8);
  Put32(b, sec + 8, uint32_t(tree.size()));
  Put32(b, sec + 12, kRva);
  Put32(b, sec + 16, uint32_t((tree.size() + 511) & ~size_t(511)));
  Put32(b, sec + 20, kRaw);
  PadTo(b, kRaw);
  Append(b, tree);
  PadTo(b, kRaw + ((tree.size() + 511) & ~size_t(511)));
  return b;
}

// An NE image with its resource table (alignment 16 bytes).
inline Bytes NeImage(const std::vector<TRes>& Rs) {
  Bytes b = DosHeader(512, false, 64);
  PadTo(b, 128);
  b[64] = 'N', b[65] = 'E';
  const size_t table = 128;
  Bytes t;
  Put16(t, 0, 4);  // alignment shift
  std::vector<std::pair<size_t, std::string>> namePatches;
  std::vector<std::pair<size_t, const Bytes*>> dataPatches;
  auto idField = [&](size_t at, const TResId& id) {
    if (id.IsName())
      namePatches.push_back({at, id.Name});
    else
      Put16(t, at, uint16_t(0x8000 | id.Id));
  };
  for (size_t i = 0; i < Rs.size();) {
    size_t j = i;
    while (j < Rs.size() && Rs[j].Type.Id == Rs[i].Type.Id && Rs[j].Type.Name == Rs[i].Type.Name)
      ++j;
    size_t rec = t.size();
    idField(rec, Rs[i].Type);
    Put16(t, rec + 2, uint16_t(j - i));
    PadTo(t, rec + 8);
    for (size_t k = i; k < j; ++k) {
      size_t r = t.size();
      PadTo(t, r + 12);
      idField(r + 6, Rs[k].Name);
      dataPatches.push_back({r, &Rs[k].Data});
    }
    i = j;
  }
  Put16(t, t.size(), 0);  // end of the types
  for (auto& [at, name] : namePatches) {
    Put16(t, at, uint16_t(t.size()));
    t.push_back(uint8_t(name.size()));
    Append(t, name);
  }
  t.push_back(0);
  Put16(b, 64 + 36, uint16_t(table - 64));
  Put16(b, 64 + 38, uint16_t(table - 64 + t.size()));
  size_t dataAt = (table + t.size() + 15) & ~size_t(15);
  for (auto& [rec, data] : dataPatches) {
    Put16(t, rec, uint16_t(dataAt >> 4));
    Put16(t, rec + 2, uint16_t((data->size() + 15) >> 4));
    dataAt += (data->size() + 15) & ~size_t(15);
  }
  PadTo(b, table);
  Append(b, t);
  for (auto& [rec, data] : dataPatches) {
    PadTo(b, size_t(rtl::GetU16(&t[rec])) << 4);
    Append(b, *data);
  }
  PadTo(b, (b.size() + 15) & ~size_t(15));
  return b;
}

// A one-entry stored ZIP archive whose recorded offsets are relative to
// Base (0 for an archive at the start of its file), with an archive
// comment of CommentSize bytes.
inline Bytes MiniZip(uint32_t Base = 0, uint16_t CommentSize = 0) {
  const std::string name = "A.TXT", body = "hello";
  Bytes z;
  Put32(z, 0, 0x04034B50);
  Put16(z, 4, 10);
  Put16(z, 26, uint16_t(name.size()));
  Put32(z, 18, uint32_t(body.size()));
  Put32(z, 22, uint32_t(body.size()));
  PadTo(z, 30);
  Append(z, name);
  Append(z, body);
  size_t cd = z.size();
  Put32(z, cd, 0x02014B50);
  Put32(z, cd + 20, uint32_t(body.size()));
  Put32(z, cd + 24, uint32_t(body.size()));
  Put16(z, cd + 28, uint16_t(name.size()));
  Put32(z, cd + 42, Base);
  PadTo(z, cd + 46);
  Append(z, name);
  size_t end = z.size();
  Put32(z, end, 0x06054B50);
  Put16(z, end + 8, 1);
  Put16(z, end + 10, 1);
  Put32(z, end + 12, uint32_t(end - cd));
  Put32(z, end + 16, Base + uint32_t(cd));
  Put16(z, end + 20, CommentSize);
  PadTo(z, end + 22 + CommentSize);
  return z;
}

// The first bytes of an ARJ main header (enough for detection).
inline Bytes ArjStart() { return Bytes{0x60, 0xEA, 0x22, 0x00, 0x22, 0x0B, 0x01, 0x00}; }

}  // namespace frametest
