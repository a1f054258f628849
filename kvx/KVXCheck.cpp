/*
 * Lists what is inconsistent in a database without stopping at the first finding. CheckDatabase
 * has ReadDatabaseFile validate the frame, which throws on failure, then ParseIndex turns the
 * index bytes into raw entries. Later passes work on pointers into that one entry list: keys are
 * tested per group, then values are read, expanded and laid out by offset. Findings go into one
 * shared Problems list, and entries with bad bounds stay listed, so each pass that reads a value
 * tests its bounds first.
 */
#include "kvx/KVXCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kvx/BFStream.h"
#include "kvx/KVXErrors.h"
#include "kvx/KeyLists.h"
#include "kvx/Lzrw1kh.h"
#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

namespace kvx {
namespace {

// Offset and size are widened from 32 to 64 bits so that their sum cannot overflow in the bounds
// tests.
struct TRawEntry {
  std::string key;  // as the component reads it: cut to 255 characters
  int64_t offset, size;
  uint32_t flags;
  int number;  // 1-based position in the index
};

std::string Describe(const TRawEntry& e) {
  return std::string(e.flags & ifAdmin ? "admin" : "data") + " entry " + std::to_string(e.number) +
         " '" + e.key + "'";
}

// Removes the private working files whatever happens.
struct TWorkFiles {
  std::string data, index;
  ~TWorkFiles() {
    if (!data.empty()) rtl::RemoveFile(data);
    if (!index.empty()) rtl::RemoveFile(index);
  }
};

std::vector<uint8_t> ReadWhole(const std::string& Name) {
  TFileStream f(Name, fmOpenRead);
  std::vector<uint8_t> bytes(size_t(f.Seek(0, soEnd)));
  f.Seek(0, soBeginning);
  if (!bytes.empty()) f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

// Parses the index section; what cannot be parsed ends the walk.
std::vector<TRawEntry> ParseIndex(const std::vector<uint8_t>& Index, int64_t DataLength,
                                  std::vector<std::string>& Problems) {
  std::vector<TRawEntry> out;
  rtl::ByteCursor c(Index.data(), Index.size());
  uint32_t n = c.u32();
  // The cursor is tested first because size() - 4 would wrap for an index under four bytes.
  // Dividing, instead of multiplying n, keeps a huge count from overflowing.
  if (!c.ok() || n > (Index.size() - 4) / kEntryMinSize) {
    Problems.push_back("the index holds fewer bytes than its " + std::to_string(n) +
                       " entries need");
    return out;
  }
  for (uint32_t i = 0; i < n; ++i) {
    TRawEntry e{};
    e.number = int(i + 1);
    // The search runs to the end of the index, not just 256 bytes, so an overlong key is reported
    // below and the walk still finds the next entry.
    const void* nul = std::memchr(c.here(), 0, c.remaining());
    if (!nul) {
      Problems.push_back("the index ends inside entry " + std::to_string(e.number));
      break;
    }
    size_t length = size_t(static_cast<const uint8_t*>(nul) - c.here());
    e.key = std::string(KeyText(c.str(length)));
    c.skip(1);
    // The cast keeps the sign: a stored 0xFFFFFFFF becomes -1 and fails the bounds test instead of
    // passing as a large offset.
    e.offset = int32_t(c.u32());
    e.size = int32_t(c.u32());
    e.flags = c.u32();
    if (!c.ok()) {
      Problems.push_back("the index ends inside entry " + std::to_string(e.number));
      break;
    }
    if (length > size_t(kMaxKeyLength))
      Problems.push_back(Describe(e) + ": key without a terminator within 256 bytes");
    if (e.flags & ~uint32_t(ifAdmin | ifCompressed))
      Problems.push_back(Describe(e) + ": unknown flag bits " + std::to_string(e.flags));
    // A value may end exactly at DataLength: with 100 bytes, offset 90 and size 10 pass, size 11
    // does not.
    if (e.offset < 0 || e.size < 0 || e.offset + e.size > DataLength)
      Problems.push_back(Describe(e) + ": value outside the data section");
    out.push_back(e);
  }
  return out;
}

// Keys of one group that are equal under the collation; the first stays.
void CheckDuplicates(const std::vector<const TRawEntry*>& Group, bool CaseSensitive,
                     std::vector<std::string>& Problems) {
  std::vector<std::pair<std::string, const TRawEntry*>> keys;
  for (const TRawEntry* e : Group)
    keys.emplace_back(rtl::CollateSortKey(e->key, !CaseSensitive), e);
  // Stability keeps equal keys in index order, so the later entry is the one reported against its
  // predecessor.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i].first == keys[i - 1].first)
      Problems.push_back(Describe(*keys[i].second) + ": same key as " +
                         Describe(*keys[i - 1].second) + " (the first one is used)");
}

}  // namespace

TCheckReport CheckDatabase(const std::string& FileName, const TPassword& Password) {
  TCheckReport r;
  // Declared before the streams, so it is destroyed after them: the working files are closed by
  // the time they are removed.
  TWorkFiles work;
  work.data = MakeWorkFileName("KVX");
  if (work.data.empty()) Raise<EKVXFileError>(msgNoTempFile);
  work.index = IndexWorkFileName(work.data);
  // ReadDatabaseFile may shorten the password it is given, hence a copy.
  TPassword password = Password;
  // Unprotected sections are read where they stand (the file is held for
  // the check only); protected ones from their deciphered copies.
  TReadInfo info = ReadDatabaseFile(FileName, work.data, work.index, password, nullptr, true);
  r.Protected = info.Protected;
  r.DataLength = info.DataLength;

  std::unique_ptr<TFileStream> copy;
  TFileStream* data = info.Source.get();
  // Entry offsets count from the start of the data section, which lies at DataOffset in the
  // database but at 0 in the deciphered copy.
  int64_t base = info.DataOffset;
  std::vector<uint8_t> index;
  if (data) {
    index.resize(size_t(info.IndexLength));
    if (data->ReadAt(info.IndexOffset, index.data(), info.IndexLength) != info.IndexLength)
      Raise<EKVXFileError>(msgNotValidKVX, FileName);
  } else {
    index = ReadWhole(work.index);
    copy = std::make_unique<TFileStream>(work.data, fmOpenRead);
    data = copy.get();
    base = 0;
  }
  std::vector<TRawEntry> entries = ParseIndex(index, info.DataLength, r.Problems);
  // Callers check the bounds first, as a negative size must not reach SetSize. An empty value
  // succeeds without a read.
  auto readStored = [&](const TRawEntry& e, TMemoryStream& m) {
    m.SetSize(e.size);
    return e.size == 0 || data->ReadAt(base + e.offset, m.Memory(), e.size) == e.size;
  };
  std::vector<const TRawEntry*> admin, items;
  for (const TRawEntry& e : entries) (e.flags & ifAdmin ? admin : items).push_back(&e);
  r.AdminItems = int(admin.size());
  r.DataItems = int(items.size());

  auto inBounds = [&](const TRawEntry& e) {
    return e.offset >= 0 && e.size >= 0 && e.offset + e.size <= info.DataLength;
  };
  // This must precede the key checks, since the flag found here decides how they compare keys.
  for (const TRawEntry* e : admin) {
    TMemoryStream m;
    if (e->key == "KVXCaseSensitive" && inBounds(*e) && readStored(*e, m))
      r.CaseSensitive = m.Size() == 1 && m.Memory()[0] == 1;
  }

  CheckDuplicates(admin, r.CaseSensitive, r.Problems);
  CheckDuplicates(items, r.CaseSensitive, r.Problems);
  // Only the first misplaced entry is described; with three of them, a second problem gives the
  // total.
  int unordered = 0;
  for (size_t i = 1; i < items.size(); ++i)
    if (CompareKeys(items[i - 1]->key, items[i]->key, r.CaseSensitive) < 0 && unordered++ == 0)
      r.Problems.push_back(Describe(*items[i]) + ": data entries out of descending key order");
  if (unordered > 1)
    r.Problems.push_back(std::to_string(unordered) + " data entries out of order in all");

  // Values: every one must be readable (and expandable), none may overlap
  // another.
  std::vector<const TRawEntry*> placed;
  for (const TRawEntry& e : entries) {
    if (!inBounds(e)) continue;
    // Empty values occupy no bytes, so they can neither overlap nor cover anything.
    if (e.size > 0) placed.push_back(&e);
    TMemoryStream stored, value;
    if (!readStored(e, stored)) {
      r.Problems.push_back(Describe(e) + ": value cannot be read");
      continue;
    }
    if (!(e.flags & ifCompressed)) continue;
    // A value that fails to expand becomes a problem, and the loop goes on to the next entry.
    try {
      stored.SetPosition(0);
      ExpandStream(stored, value, e.size);
    } catch (const std::exception& x) {
      r.Problems.push_back(Describe(e) + ": " + x.what());
    }
  }
  std::sort(placed.begin(), placed.end(), [](const TRawEntry* a, const TRawEntry* b) {
    return a->offset < b->offset || (a->offset == b->offset && a->number < b->number);
  });
  // Sweeps the values by offset, counting shared bytes once. Values at 0-10, 5-12 and 20-25 add
  // 10, 2 and 5, so 17 are covered, and the second is reported because 5 is below end, 10. A value
  // nested inside another leaves end and last alone, so the next one is still compared with the
  // farthest-reaching value.
  int64_t covered = 0, end = 0;
  const TRawEntry* last = nullptr;
  for (const TRawEntry* e : placed) {
    if (last && e->offset < end)
      r.Problems.push_back(Describe(*e) + ": value overlaps that of " + Describe(*last));
    int64_t from = std::max(e->offset, end);
    if (e->offset + e->size > from) covered += e->offset + e->size - from;
    if (e->offset + e->size > end) {
      end = e->offset + e->size;
      last = e;
    }
  }
  // Not counted as a problem: WriteDatabaseFile itself can add one spare byte that no entry uses.
  r.Unreferenced = info.DataLength - covered;
  return r;
}

}  // namespace kvx
