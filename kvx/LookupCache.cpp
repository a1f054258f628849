/*
 * Turns a TLookupCache into one checksummed byte string and back, and keeps that string in a file
 * named after a hash of the database path. A reader goes from ReadLookupCache to
 * DecodeLookupCache, which hands out a result only once the whole input has passed. A writer makes
 * its temporary file in the TLookupCacheWriter constructor; Commit then encodes, fills that file
 * and renames it over the target. EncodeLookupCache and DecodeLookupCache list the fields
 * separately, so a change of order or width in one must be made in the other, with a new kVersion.
 */
#include "kvx/LookupCache.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace kvx {
namespace {

constexpr char kMagic[4] = {'K', 'X', 'C', '\0'};
constexpr uint32_t kVersion = 1;
// More samples than any section can have entries (N < 2^26): a larger
// count is damage, and no reader allocates for it.
constexpr uint32_t kMaxSamples = 1u << 26;
// A cache of the largest section holds 2^26 / kLookupSampleStep samples
// (8 MiB); a file far larger is not one.
constexpr int64_t kMaxCacheFile = 16 << 20;

// A 64-bit hash of the bytes (for the file name and the checksum; it
// guards against damage, not against a forger, who would need to write
// into the user's own cache folder).
uint64_t Hash64(const uint8_t* P, size_t N) {
  // A change to any constant or step here renames the cache files and makes existing ones fail
  // their checksum.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The length goes into the seed because the tail is padded with zeros: without it, "a" and "a"
  // followed by a NUL would hash alike.
  uint64_t h = 0x243F6A8885A308D3ull ^ (N * kMul);
  auto mix = [&](uint64_t W) {
    h ^= W * kMul;
    // A multiplication carries only upwards, so the rotation brings high bits down for the next
    // round to spread.
    h = (h << 29 | h >> 35) * 0xBF58476D1CE4E5B9ull;
  };
  size_t i = 0;
  for (; i + 8 <= N; i += 8) mix(rtl::GetU64(P + i));
  uint64_t tail = 0;
  // Packs the last 0 to 7 bytes with the lowest first: 01 02 03 becomes 0x030201.
  for (size_t k = 0; i + k < N; ++k) tail |= uint64_t(P[i + k]) << (8 * k);
  mix(tail);
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

void Put32(std::string& S, uint32_t V) {
  uint8_t b[4];
  rtl::PutU32(b, V);
  S.append(reinterpret_cast<const char*>(b), 4);
}

void Put64(std::string& S, uint64_t V) {
  Put32(S, uint32_t(V));
  Put32(S, uint32_t(V >> 32));
}

}  // namespace

std::string EncodeLookupCache(const TLookupCache& C) {
  std::string s(kMagic, 4);
  Put32(s, kVersion);
  Put64(s, C.Identity.Volume);
  Put64(s, C.Identity.Index);
  Put64(s, C.Identity.Size);
  Put64(s, uint64_t(C.Identity.Written));
  Put64(s, uint64_t(C.Identity.Changed));
  Put64(s, uint64_t(C.IndexOffset));
  Put64(s, uint64_t(C.IndexLength));
  Put64(s, uint64_t(C.DataLength));
  Put32(s, C.Entries);
  Put32(s, C.CaseSensitive ? 1 : 0);
  Put32(s, C.Step);
  Put32(s, uint32_t(C.Collation.size()));
  s += C.Collation;
  for (const TLookupCache::TGroup* g : {&C.Admin, &C.Data}) {
    Put32(s, g->Count);
    Put32(s, g->End);
    Put32(s, uint32_t(g->Samples.size()));
    for (uint32_t at : g->Samples) Put32(s, at);
  }
  // The hash is computed before Put64 appends to s, so the checksum covers everything but itself.
  Put64(s, Hash64(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  return s;
}

bool DecodeLookupCache(const uint8_t* Bytes, size_t Size, TLookupCache& Out) {
  // The size test comes first: it keeps Size - 8 from wrapping below zero and memcmp within the
  // input.
  if (Size < 8 + 4 + 8 || std::memcmp(Bytes, kMagic, 4) != 0) return false;
  if (Hash64(Bytes, Size - 8) != rtl::GetU64(Bytes + Size - 8)) return false;
  rtl::ByteCursor in(Bytes, Size - 8);
  auto u64 = [&]() {
    uint64_t v = 0;
    // A field that does not fit reads as 0 rather than ending the decode; the ok() test after the
    // last group decides.
    if (in.has(8)) v = rtl::GetU64(in.here());
    in.skip(8);
    return v;
  };
  auto u32 = [&]() {
    uint32_t v = 0;
    if (in.has(4)) v = rtl::GetU32(in.here());
    in.skip(4);
    return v;
  };
  in.skip(4);
  if (u32() != kVersion) return false;
  TLookupCache c;
  c.Identity.Volume = u64();
  c.Identity.Index = u64();
  c.Identity.Size = u64();
  c.Identity.Written = int64_t(u64());
  c.Identity.Changed = int64_t(u64());
  c.IndexOffset = int64_t(u64());
  c.IndexLength = int64_t(u64());
  c.DataLength = int64_t(u64());
  c.Entries = u32();
  const uint32_t cs = u32();
  if (cs > 1) return false;
  c.CaseSensitive = cs == 1;
  c.Step = u32();
  const uint32_t collation = u32();
  if (!in.has(collation)) return false;
  c.Collation.assign(reinterpret_cast<const char*>(in.here()), collation);
  in.skip(collation);
  for (TLookupCache::TGroup* g : {&c.Admin, &c.Data}) {
    g->Count = u32();
    g->End = u32();
    const uint32_t n = u32();
    // Tested before resize, so a false count cannot allocate more than the bytes at hand justify.
    if (n > kMaxSamples || !in.has(size_t(n) * 4)) return false;
    g->Samples.resize(n);
    for (uint32_t& at : g->Samples) at = u32();
  }
  // Left-over bytes are refused as well as missing ones. Out is assigned only after this, so a
  // failed decode leaves it as it was.
  if (!in.ok() || in.remaining() != 0) return false;
  Out = std::move(c);
  return true;
}

std::string LookupCacheFile(const std::string& Folder, const std::string& FileName) {
  // Needs 21 characters: 16 zero-padded hex digits, ".kxc" and the NUL.
  char name[24];
  std::snprintf(name, sizeof name, "%016llx.kxc",
                static_cast<unsigned long long>(
                    Hash64(reinterpret_cast<const uint8_t*>(FileName.data()), FileName.size())));
  return rtl::IncludeTrailingPathDelimiter(Folder) + name;
}

bool ReadLookupCache(const std::string& Path, TLookupCache& Out) {
  try {
    TFileStream f(Path, fmOpenRead);
    const int64_t size = f.Size();
    if (size <= 0 || size > kMaxCacheFile) return false;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(size)]);
    if (f.ReadAt(0, bytes.get(), size) != size) return false;
    return DecodeLookupCache(bytes.get(), size_t(size), Out);
  } catch (const std::exception&) {
    return false;
  }
}

TLookupCacheWriter::TLookupCacheWriter(const std::string& Path) : path_(Path) {
  // The cache folder is the owner's alone; its parents are as usual.
  const std::string folder = rtl::ExtractFilePath(Path);
  // Without its trailing delimiter the folder counts as a last name, so ExtractFilePath(bare)
  // below gives its parent.
  const std::string bare = rtl::ExcludeTrailingPathDelimiter(folder);
  // The second DirectoryExists accepts a folder that someone else created after the first test.
  // When all fails, temp_ stays empty and Ready() is false.
  if (!rtl::DirectoryExists(bare) &&
      !(rtl::ForceFolders(rtl::ExtractFilePath(bare)) &&
        (rtl::CreatePrivateFolder(bare) || rtl::DirectoryExists(bare))))
    return;
  // Private (MakeWorkFile makes it 0600), in the same folder, renamed over.
  temp_ = rtl::MakeWorkFile("KXC", folder);
}

TLookupCacheWriter::~TLookupCacheWriter() {
  if (!temp_.empty()) rtl::RemoveFile(temp_);
}

bool TLookupCacheWriter::Commit(const TLookupCache& Cache) {
  if (temp_.empty()) return false;
  try {
    const std::string bytes = EncodeLookupCache(Cache);
    {
      // The inner block closes the file before it is renamed.
      TFileStream f(temp_, fmOpenWrite);
      f.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
    if (!rtl::RenameOver(temp_, path_)) return false;
    // An empty temp_ means nothing is left to remove, so the destructor spares the renamed file
    // and a second Commit returns false.
    temp_.clear();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kvx
