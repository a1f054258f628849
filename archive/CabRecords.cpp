/*
 * Decodes cabinet records into the structs its callers pass in or get back. ReadCabHeader has to
 * run first, because ReadCabFolders takes the start of the folder records, their count and their
 * reserve size from the TCabInfo it fills. ReadCabFile and ReadCabBlock handle one record per
 * call: the first moves the caller's Pos along, the second moves the reader and appends to the
 * caller's Block.
 */
#include "archive/CabRecords.h"

#include <algorithm>
#include <cstring>

namespace {

// ReadCabName into Out (whose buffer is reused).
void ReadNameInto(TSharedArchive& Ar, int64_t& Pos, std::string& Out) {
  char buf[TCabFile::kMaxName + 1];
  const size_t got = Ar.Seek(Pos) ? Ar.Read(buf, sizeof buf) : 0;
  const size_t lim = std::min(got, TCabFile::kMaxName);
  const void* z = std::memchr(buf, 0, lim);
  const size_t n = z ? size_t(static_cast<const char*>(z) - buf) : lim;
  // With "a.txt" and its NUL at Pos, the NUL is at index 5, so n is 5 and Pos moves by 6. Pos
  // advances even when nothing could be read.
  Pos += int64_t(z ? n + 1 : TCabFile::kMaxName + 1);
  Out.assign(buf, n);
}

}  // namespace

std::string ReadCabName(TSharedArchive& Ar, int64_t& Pos) {
  std::string name;
  ReadNameInto(Ar, Pos, name);
  return name;
}

bool ReadCabHeader(TSharedArchive& Ar, int64_t Pos, TCabInfo& Info) {
  uint8_t fixed[TCabHeader::kSize] = {};
  // A short read is accepted because fixed starts zeroed; the signature test below still applies
  // to it.
  if (!Ar.Seek(Pos) || Ar.Read(fixed, sizeof fixed) == 0) return false;
  rtl::ByteCursor c(fixed, sizeof fixed);
  Info.H.Read(c);
  if (Info.H.Signature != kCabSig) return false;
  int64_t at = Pos + int64_t(TCabHeader::kSize);
  if (Info.H.Flags & kCabFlagReserve) {
    uint8_t r[TCabReserve::kSize] = {};
    Ar.ReadAt(at, r, sizeof r);
    rtl::ByteCursor rc(r, sizeof r);
    Info.Reserve.Read(rc);
    at += int64_t(TCabReserve::kSize) + Info.Reserve.Header;
  }
  if (Info.H.Flags & kCabFlagPrev) {
    Info.PrevCabinet = ReadCabName(Ar, at);
    Info.PrevDisk = ReadCabName(Ar, at);
    if (Info.PrevDisk.empty()) Info.PrevDisk = "0";
  }
  if (Info.H.Flags & kCabFlagNext) {
    Info.NextCabinet = ReadCabName(Ar, at);
    Info.NextDisk = ReadCabName(Ar, at);
    if (Info.NextDisk.empty()) Info.NextDisk = "0";
  }
  Info.FoldersPos = at;
  return true;
}

std::vector<TCabFolder> ReadCabFolders(TSharedArchive& Ar, const TCabInfo& Info) {
  const int64_t stride = int64_t(TCabFolder::kSize) + Info.Reserve.Folder;
  std::vector<TCabFolder> folders;
  for (uint16_t i = 0; i < Info.H.FolderCount; ++i) {
    uint8_t rec[TCabFolder::kSize];
    if (!Ar.ReadAt(Info.FoldersPos + int64_t(i) * stride, rec, sizeof rec)) break;
    rtl::ByteCursor c(rec, sizeof rec);
    TCabFolder f;
    f.Read(c);
    folders.push_back(f);
  }
  return folders;
}

bool ReadCabFile(TSharedArchive& Ar, int64_t& Pos, TCabFile& File, std::string& Name) {
  uint8_t rec[TCabFile::kSize];
  if (!Ar.ReadAt(Pos, rec, sizeof rec)) return false;
  rtl::ByteCursor c(rec, sizeof rec);
  File.Read(c);
  Pos += int64_t(TCabFile::kSize);
  ReadNameInto(Ar, Pos, Name);
  return true;
}

uint32_t CabChecksum(const void* Data, size_t Size, uint32_t Seed) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  uint32_t sum = Seed;
  size_t words = Size / 4;
  for (size_t i = 0; i < words; ++i, p += 4) sum ^= rtl::GetU32(p);
  uint32_t tail = 0;
  // Leftover bytes 01 02 03 give 0x010203, the opposite byte order to the words above.
  switch (Size % 4) {
    case 3: tail = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; break;
    case 2: tail = uint32_t(p[0]) << 8 | p[1]; break;
    case 1: tail = p[0]; break;
    default: break;
  }
  return sum ^ tail;
}

bool ReadCabBlock(TBufferedReader& Source, uint8_t Reserve, TCabBlock& Block) {
  uint8_t hdr[kCabDataHeaderSize];
  if (!Source.ReadExact(hdr, sizeof hdr)) return false;
  uint32_t stored = rtl::GetU32(hdr);
  uint16_t packed = rtl::GetU16(hdr + 4);
  // Tested before Data grows, so a block cut off by the end of the file leaves Block as it was.
  if (Source.Remaining() < int64_t(Reserve) + packed) return false;
  Source.Skip(Reserve);
  size_t at = Block.Data.size();
  if (at + packed > kCabMaxJoined) return false;
  Block.Data.resize(at + packed);
  if (packed && !Source.ReadExact(Block.Data.data() + at, packed)) {
    Block.Data.resize(at);
    return false;
  }
  if (at == 0) Block.StoredSum = stored;
  Block.Uncompressed = rtl::GetU16(hdr + 6);
  // A stored sum of 0 skips verification. Otherwise the sum of the packed bytes seeds the sum over
  // header bytes 4 to 7, the two sizes. SumFailed is never cleared here, so a bad first piece
  // stays marked after a good second one.
  if (stored != 0) {
    uint32_t sum = CabChecksum(hdr + 4, 4, CabChecksum(Block.Data.data() + at, packed, 0));
    if (sum != stored) Block.SumFailed = true;
  }
  return true;
}
