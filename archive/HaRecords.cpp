/*
 * Parses an entry by carrying a running offset through its two variable-length texts, as each
 * one's end fixes where the next field starts.
 */
#include "archive/HaRecords.h"

#include <cstring>

#include "archive/AwkMain.h"

namespace {

constexpr size_t kTextRead = 256;

// The text at Pos, cut at its NUL within kTextRead bytes; Pos moves past it
// and its NUL.
std::string ReadText(TSharedArchive& Ar, int64_t& Pos) {
  char buf[kTextRead];
  // A failed seek yields empty text.
  const size_t got = Ar.Seek(Pos) ? Ar.Read(buf, sizeof buf) : 0;
  const void* z = std::memchr(buf, 0, got);
  const size_t n = z ? size_t(static_cast<const char*>(z) - buf) : got;
  Pos += int64_t(n) + 1;
  return SlashToBackslash(std::string(buf, n));
}

}  // namespace

std::string THaRecord::FullName() const { return AppendBackslash(Path) + Name; }

bool ReadHaEntry(TSharedArchive& Ar, int64_t Pos, THaRecord& R) {
  R = THaRecord();
  R.Start = Pos;
  ReadFixedRecord(Ar, Pos, R.H);
  int64_t at = Pos + int64_t(THaEntry::kSize);
  R.Path = ReadText(Ar, at);
  for (char& ch : R.Path)
    if (uint8_t(ch) == kHaPathSeparator) ch = '\\';
  R.Name = ReadText(Ar, at);
  // ReadText reads ahead in blocks, so the archive's position must be set back to the length byte.
  if (!Ar.Seek(at)) return false;
  R.InfoLength = Ar.ReadByte();
  if (R.InfoLength < 0) return false;
  // With the length byte at 30 and a length of 2, the data start at 33.
  R.DataStart = at + 1 + R.InfoLength;
  return true;
}
