// Reading the TAR records of archive/HeadersTar.h: the entry name of a
// header block, the checksum test, and the metadata records (GNU long
// names, pax headers) that name the entry after them. Detection, the
// listing and the extractor use these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/HeadersTar.h"
#include "archive/SharedArchive.h"

// At most this many bytes of a pax header or a GNU long name are read; the
// rest of such a record is skipped by its size. It bounds what one record
// can make a reader hold.
constexpr int64_t kTarMetaMax = 65536;

// The name field up to its first NUL, without leading and trailing bytes of
// value 32 or less. Empty ends the archive.
std::string TarNameField(const TTarHeader& H);

// Size rounded up to whole blocks: the bytes an entry's data takes.
inline int64_t TarPadded(int64_t Size) {
  return (Size + int64_t(kTarBlock) - 1) / int64_t(kTarBlock) * int64_t(kTarBlock);
}

// The stored checksum equals the sum of the block's bytes, taken as
// unsigned values or, as older writers did, as signed ones.
bool TarChecksumOk(const TTarHeader& H);

// A numeric field (size, time): base-256 when so marked (TarBase256), else
// octal text read with OctalToInt.
int64_t TarNumber(const char* Field, size_t Width);
inline int64_t TarSize(const TTarHeader& H) { return TarNumber(H.SizeField(), 12); }
inline int64_t TarMTime(const TTarHeader& H) { return TarNumber(H.MTimeField(), 12); }

// The name of the entry a header describes, as stored: a long name from
// metadata records before it when there is one (not empty), else the POSIX
// prefix joined to Field with "/" when the header has one, else Field.
//   Field: TarNameField(H).
std::string TarEntryName(const TTarHeader& H, std::string Field, const std::string& LongName);

// Up to kTarMetaMax of the Size data bytes of a metadata record at Pos, as
// far as the file holds them.
std::string ReadTarMeta(TSharedArchive& Ar, int64_t Pos, int64_t Size);

// A GNU long name or long link name record's text: up to its first NUL.
std::string TarLongName(std::string_view Data);

// The names a pax header gives the entry after it.
struct TPaxNames {
  std::string Path;      // "path"
  std::string LinkPath;  // "linkpath"
};

// Reads the records "LEN KEY=VALUE\n" of a pax header's data (LEN: the
// decimal length of the whole record, its newline included) into Names; a
// later record of a key replaces an earlier one, keys other than "path" and
// "linkpath" are passed over. A record that does not parse ends the scan;
// what came before it still counts.
void ParsePax(std::string_view Data, TPaxNames& Names);
