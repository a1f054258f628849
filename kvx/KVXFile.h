// The KVX database file: its byte layout, the copy of its two sections into
// working files at open, and its rebuild from them at save.
//
// All integers are 32-bit little-endian two's complement. h is 4 without a
// password block and 28 with one.
//
// | Offset  | Size | Meaning                                                  |
// |---------|------|----------------------------------------------------------|
// | 0       | 4    | signature "KVX" NUL                                      |
// | 4       | 24   | optional password block: "KPW" NUL, 20-byte check value  |
// |         |      | (SHA-1 of the SHA-1 of the password, kvx/Cipher.h)       |
// | h       | 4    | D: length of the data section                            |
// | h+4     | D    | data section (enciphered when protected)                 |
// | h+4+D   | 4    | index signature "KIX" NUL                                |
// | h+8+D   | 4    | I: length of the index section                           |
// | h+12+D  | I    | index section (enciphered when protected)                |
//
// Bytes after the index section are ignored. Because a D whose bytes spell
// "KPW" NUL (5722187) is read as a password block, the writer never writes
// that length unprotected: it appends one unreferenced byte instead.
//
// Index section (deciphered):
//
// | Offset | Size | Meaning                                                   |
// |--------|------|-----------------------------------------------------------|
// | 0      | 4    | N: number of entries (data plus admin)                    |
// | 4      | ...  | N entries, back to back, no padding                       |
//
// Index entry:
//
// | Size     | Meaning                                                      |
// |----------|--------------------------------------------------------------|
// | 1..256   | key: 0..255 bytes of text and a NUL                          |
// | 4        | Offset: the value's first byte, from the data section's start |
// | 4        | Size: bytes the value occupies in the data section           |
// | 4        | Flags: bit 0 ifAdmin, bit 1 ifCompressed, others 0           |
//
// Written order: admin entries, then data entries, each group in descending
// key order. Values are referenced by (Offset, Size); unreferenced bytes are
// allowed anywhere in the data section and vanish when it is packed. Admin
// string values are the text and a NUL. The admin item "KVXCaseSensitive",
// a one-byte Boolean (true only as the single byte 1), makes the key
// comparison case-sensitive.
//
// The empty database created for a missing file is 21 bytes: "KVX" NUL,
// D = 0, "KIX" NUL, I = 5, N = 0 and one spare 0 byte that no reader uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Streams.h"

namespace kvx {

using TPassword = std::string;  // at most 255 characters

constexpr int kSignatureSize = 4;
constexpr int kCheckValueSize = 20;
constexpr int kPasswordBlockSize = kSignatureSize + kCheckValueSize;
constexpr int kEntryMinSize = 1 + 12;  // an empty key's NUL, Offset, Size, Flags
// The D that reads as the password block's signature.
constexpr int32_t kAmbiguousDataLength = 0x0057504B;
// Sections are copied and enciphered in chunks of at most this many bytes.
constexpr int kSectionChunk = 524288;

extern const char kSigKVX[4];
extern const char kSigKPW[4];
extern const char kSigKIX[4];

// What tells whether a database file changed on disk since it was read:
// its full-resolution last write time and its size.
struct TFileStampInfo {
  bool Exists = false;
  TFileTime LastWrite = 0;
  int64_t Size = 0;
  bool operator==(const TFileStampInfo&) const = default;
};
TFileStampInfo StampOf(const std::string& FileName);

// Creates the 21-byte empty database. REQUIRES: no file FileName exists.
// Throws EKVXFileError with the OS's reason.
void CreateEmptyDatabase(const std::string& FileName);

// What reading a database file found.
struct TReadInfo {
  bool ReadOnlyAttr = false;  // the file has the read-only attribute
  bool Protected = false;     // it has a password block
  TFileStampInfo Stamp;       // taken before reading
  int64_t DataOffset = 0;     // h + 4: the data section's first byte
  int64_t DataLength = 0;     // D
  int64_t IndexOffset = 0;    // h + 12 + D
  int64_t IndexLength = 0;    // I
  // The file's identity through the handle the sections were read from;
  // HasIdentity is false when the system gave none, or when the file
  // changed while its sections were copied.
  bool HasIdentity = false;
  TFileIdentity Identity;
  // Set when the sections were left where they are (Defer, no password):
  // the database file, held open for the session.
  std::unique_ptr<TFileStream> Source;
};

// Called when the file is protected and Password is empty; may fill it in.
using TAskPassword = std::function<void(TPassword& Password)>;

// Checks FileName's layout and, unless Defer is set and the file has no
// password, copies its data section into the (existing) file DataWork and
// its index section into IndexWork, deciphered. With Defer and no password
// nothing is copied: the open file is handed back in Source (only where an
// open file survives the replacement of its name, rtl::OpenFilesSurviveReplace,
// is it safe to keep reading it). Password: the password in force (may be
// empty; AskPassword is asked then, when set, and what it gives is kept in
// Password).
// Throws: EKVXFileError "The file %s is not a valid KVX file" for a bad
// signature, a negative length, or a file shorter than its lengths say
// (checked before anything is copied); EKVXInvalidPW for a wrong password;
// EKVXFileError with the OS's reason when a file cannot be opened, read or
// written. The working files may hold partial copies after a failure; the
// caller removes them. An empty DataWork asks for working files only when
// the sections are copied: a data working file is then made
// (MakeWorkFileName "KVX") and the names are stored in DataWork and IndexWork
// (EKVXFileError "no temporary file" when none can be made).
TReadInfo ReadDatabaseFile(const std::string& FileName, std::string& DataWork,
                           std::string& IndexWork, TPassword& Password,
                           const TAskPassword& AskPassword, bool Defer);

// Size bytes at Offset of a section source.
struct TRun {
  int32_t Offset;
  int32_t Size;
};

// Where a section's plain bytes come from: Length bytes at Offset of File,
// or, when Runs is set, those runs of the Length bytes from Offset on, back
// to back in the given order (the section is then as long as they are).
struct TSectionSource {
  TFileStream& File;
  int64_t Offset;
  int64_t Length;
  const std::vector<TRun>* Runs = nullptr;
};

// Rebuilds Target from the sections Data and Index, enciphered when
// Password is not empty. The new file is written completely beside Target
// ("KVD" work file in Target's folder), flushed to the device, and then
// replaces Target in one step; Target is never missing or partial. On
// failure the work file is removed, Target is unchanged, and EKVXFileError
// carries the OS's reason (message 15 when no work file can be made, 11 when
// a section is too long for the format). Returns where the sections stand
// in the new file.
struct TSectionLayout {
  int64_t DataOffset = 0, DataLength = 0, IndexOffset = 0, IndexLength = 0;
};
TSectionLayout WriteDatabaseFile(const std::string& Target, const TSectionSource& Data,
                                 const TSectionSource& Index, const TPassword& Password);

}  // namespace kvx
