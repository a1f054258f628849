// The lookup cache against arbitrary index sections and cache contents.
// Input: a header (section length, D, flags, sample step, the field to
// spoil and how), then the section's bytes, then cache bytes.
//  - The cache bytes are decoded as a cache file; a decoded cache is
//    encoded back to the same bytes.
//  - The same bytes, taken as a cache's numbers without a checksum, drive
//    lookups over the section: nothing may read outside it or crash.
//  - Where the section walks and is sorted, the cache made from it must
//    answer every lookup as the walk does without walking, and so must the
//    cache with one number spoiled (it may walk then).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kvx/IndexScan.h"
#include "kvx/KVXErrors.h"
#include "kvx/LookupCache.h"
#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"

namespace {

const std::string& SectionPath() {
  static const std::string* path = [] {
    auto* p = new std::string(rtl::MakeWorkFile("FZC"));
    if (p->empty()) std::abort();
    std::atexit([] { rtl::RemoveFile(SectionPath()); });
    return p;
  }();
  return *path;
}

// A scan of Section, through Cache when given; null when the section is
// refused at once.
std::unique_ptr<kvx::TIndexScan> Scan(const std::string& Section, int64_t D,
                                      const kvx::TLookupCache* Cache) {
  if (FILE* f = std::fopen(SectionPath().c_str(), "wb")) {
    std::fwrite(Section.data(), 1, Section.size(), f);
    std::fclose(f);
  }
  TFileStream file(SectionPath(), fmOpenRead);
  auto view = std::make_unique<TFileView>();
  if (!view->Open(file, 0, int64_t(Section.size()))) return nullptr;
  try {
    return std::make_unique<kvx::TIndexScan>(std::move(view), D, "fuzz", Cache);
  } catch (const EKVXError&) {
    return nullptr;
  }
}

// Where Find puts Key in the scan: the entry's start, -1 when none, -2
// when the section is refused by the walk the lookup fell back to.
int64_t Where(kvx::TIndexScan& S, const std::string& Key, bool Admin, bool Cs) {
  try {
    const kvx::TIndexScan::TEntry* e = S.Find(Key, Admin, Cs);
    return e ? int64_t(e->At) : -1;
  } catch (const EKVXError&) {
    return -2;
  }
}

// The cache's numbers read straight from Bytes, u32 by u32 (zero past the
// end).
kvx::TLookupCache RawCache(const uint8_t* Bytes, size_t Size) {
  size_t at = 0;
  auto u32 = [&]() {
    uint32_t v = at + 4 <= Size ? rtl::GetU32(Bytes + at) : 0;
    at += 4;
    return v;
  };
  kvx::TLookupCache c;
  c.Entries = u32();
  c.Step = u32() % 80;
  for (kvx::TLookupCache::TGroup* g : {&c.Admin, &c.Data}) {
    g->Count = u32() % 4096;
    g->End = u32();
    const uint32_t n = u32() % 256;
    for (uint32_t i = 0; i < n && at < Size; ++i) g->Samples.push_back(u32());
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const uint32_t sectionLength = rtl::GetU32(data) % 65536;
  const int64_t d = rtl::GetU32(data + 4) & 0x3FFFFFFF;
  const bool cs = data[8] & 1;
  const uint32_t step = 1 + data[9] % 64;
  const uint8_t spoil = data[10], delta = data[11];
  data += 12;
  size -= 12;
  const std::string section(reinterpret_cast<const char*>(data),
                            std::min<size_t>(size, sectionLength));
  const uint8_t* rest = data + section.size();
  const size_t restSize = size - section.size();

  kvx::TLookupCache decoded;
  if (kvx::DecodeLookupCache(rest, restSize, decoded) &&
      kvx::EncodeLookupCache(decoded) != std::string(reinterpret_cast<const char*>(rest), restSize))
    std::abort();

  std::unique_ptr<kvx::TIndexScan> walked = Scan(section, d, nullptr);
  std::vector<std::string> keys = {"", "KVXCaseSensitive"};
  if (walked)
    for (bool admin : {true, false}) {
      const auto& g = walked->Group(admin);
      for (size_t i = 0; i < g.size(); i += 1 + i / 16) {
        const std::string k(walked->Key(g[i]));
        keys.push_back(k);
        keys.push_back(rtl::AnsiUpperCase(k));
        keys.push_back(k + "a");
      }
    }
  for (size_t at = 0; at + 4 <= restSize && keys.size() < 200; at += 5)
    keys.emplace_back(reinterpret_cast<const char*>(rest) + at, 1 + rest[at] % 4);

  // Arbitrary numbers: only safety counts.
  const kvx::TLookupCache raw = RawCache(rest, restSize);
  if (std::unique_ptr<kvx::TIndexScan> s = Scan(section, d, &raw))
    for (const std::string& k : keys)
      for (bool admin : {true, false}) Where(*s, k, admin, cs);

  kvx::TLookupCache made;
  if (!walked || !walked->Sample(cs, step, made)) return 0;
  for (int spoiled = 0; spoiled < 2; ++spoiled) {
    kvx::TLookupCache c = made;
    if (spoiled) {
      // One number off: a sample, a group's end or its count.
      kvx::TLookupCache::TGroup& g = c.Group(spoil & 1);
      const uint32_t by = delta ? delta : 1;
      if ((spoil & 6) == 0 && !g.Samples.empty())
        g.Samples[(spoil >> 3) % g.Samples.size()] += by;
      else if ((spoil & 6) == 2)
        g.End += by;
      else
        g.Count -= by;
    }
    std::unique_ptr<kvx::TIndexScan> s = Scan(section, d, &c);
    if (!s) std::abort();  // the walk accepted this section
    for (const std::string& k : keys)
      for (bool admin : {true, false}) {
        const bool groupCs = !admin && cs;
        if (Where(*s, k, admin, groupCs) != Where(*walked, k, admin, groupCs)) std::abort();
      }
    if (!spoiled && s->Walked()) std::abort();  // a sound cache never walks
  }
  return 0;
}
