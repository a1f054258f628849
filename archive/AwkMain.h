// The archive components' common frame: the archive types, the event types,
// the class tree TAwkMain -> TZipCommon (-> TArkvue, TUnBase -> extractors),
// archive type detection, error reporting, and the small path, number and
// date helpers. The shared archive file and the run guard are in
// archive/SharedArchive.h, the wildcard match in archive/Wildcard.h.
//
// Contracts:
//  1. One archive run at a time per process (archive/SharedArchive.h).
//  2. Detection leaves the shared file closed. ArcType and ArcStart of the
//     last detection steer listing and extraction, so ArchiveFile must be
//     assigned (or ArcType written) after the file last changed.
//  3. Archive names: ArchiveFile and ExtractDir are held in the platform's
//     path form (on Windows "/" becomes "\"; on POSIX "\" and "/" both
//     become "/"). Entry names, FileSpec and the wildcard match use the
//     system's "\" on every platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/ArcMessages.h"
#include "archive/SharedArchive.h"
#include "archive/Wildcard.h"
#include "rtl/Classes.h"
#include "rtl/DateTime.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

// ---------------------------------------------------------------------------
// Enumerations. Names and order are part of the public interface.

enum TArcType : uint8_t {
  atNA,           // 0  nothing detected / signature not accepted in that place
  atUnsupported,  // 1  a known format this system cannot read (RAR 5)
  atFileError,    // 2  missing, unreadable or shorter than 6 bytes
  atUnknown,      // 3  no signature recognised
  atBH,
  atBHExe,
  atZIP,
  atZipExe,
  atZip250,
  atZip250Exe,
  atARJ,
  atArjExe,
  atARC,
  atArcExe,
  atCAB,
  atGZip,
  atLHA,
  atLhaExe,
  atLZH,     // never produced by detection; callers treat 16..19 alike
  atLzhExe,  // never produced by detection
  atTAR,
  atZOO,
  atHA,
  atPAK,
  atPakExe,
  atRAR,
  atRarExe,  // 26
};
constexpr int kArcTypeCount = 27;

// The enumerator's own name ("atZIP"); "?" for a value outside the range.
const char* ArcTypeName(TArcType Type);

enum TSetDate : uint8_t { OrigDate, CurDate };

// OnProgress step: (ordinal + 1) * 5 percent.
enum TProgressNotify : uint8_t { Five, Ten, Fifteen, Twenty, TwentyFive };

// ---------------------------------------------------------------------------
// Event types. Sender first; reference parameters are in-out.

using TOnRead = std::function<void(TObject* Sender, int32_t Offset, int32_t Filenum)>;
using TOnTotals = std::function<void(TObject* Sender, int32_t NumFiles)>;
using TOnBegin =
    std::function<void(TObject* Sender, const std::string& FN, int32_t RecNum, bool& Extract)>;
using TOnEnd = std::function<void(TObject* Sender, const std::string& FN, bool CRC_PASS)>;
using TOnError = std::function<void(TObject* Sender, const std::string& FN,
                                    const std::string& VolumeID, int32_t ECode)>;
using TOnFileExists = std::function<void(TObject* Sender, const std::string& FN, bool& Accept)>;
using TOnGetPassword = std::function<void(TObject* Sender, const std::string& FN,
                                          std::string& Password, bool& TryAgain)>;
using TOnProgress = std::function<void(TObject* Sender, const std::string& FN, uint8_t Progress)>;
using TOnNextCabinet = std::function<void(TObject* Sender, const std::string& FN,
                                          const std::string& VolumeID, bool& Cancel)>;

// ---------------------------------------------------------------------------
// Exceptions.

// The archive components' fatal error: its message is the text of a message
// id (Code() holds the id, 0 when raised with a text of its own).
class E_RAISE : public Exception {
 public:
  explicit E_RAISE(std::string Msg, int Code = 0) : Exception(std::move(Msg)), code_(Code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// ---------------------------------------------------------------------------
// Process-wide archive state.

// 0-based offset of a ZIP archive found through an executable's string
// resources; 0 otherwise. Reset whenever detection examines an executable.
// ZIP readers add it to stored offsets when ArcStart - 1 equals it and it is
// above 0.
extern int32_t SfxZipOffset;

// The SetDateTo value last read or written on any component; the extractors
// consult this copy.
extern TSetDate SetDateToShared;

// Minutes to add to local time to get UTC (positive west of UTC), including
// daylight saving, taken from the system once at first use. Tests may fix it.
int TimeZoneBias();
void SetTimeZoneBias(int Minutes);

// What detection finds in a file.
struct TDetection {
  TArcType Type = atNA;     // ArcType
  int64_t ArcStart = 0;     // as TZipCommon::ArcStart
  int64_t ArcFileSize = 0;  // as TZipCommon::ArcFileSize
};

// Detects the archive type of File exactly as assigning it to an archive
// component's ArchiveFile does, with ZipCmntBufSize (clamped to 0..32767)
// widening the ZIP tail search of executables; it also sets SfxZipOffset.
// For front ends that only want the type, without a component of their own.
//   REQUIRES: no archive run in progress (EArchiveBusy).
// Raises E_RAISE 25115 only when closing the file fails.
TDetection DetectArcType(const std::string& File, int32_t ZipCmntBufSize = 0);

// ---------------------------------------------------------------------------
// The class tree.

class TAwkMain : public TComponent {
 public:
  explicit TAwkMain(TComponent* AOwner = nullptr);
  const char* ClassName() const override { return "TAwkMain"; }

  // An informational caption; writing it changes nothing.
  const std::string& About() const;
  void SetAbout(const std::string&) {}
};

// The current entry as the listing and the extractors fill it (a listing
// fills every field; an extraction run at least FileName, the output path).
struct TArcEntry {
  std::string FileName;      // stored name with its path, "/" turned into "\"
  TDateTime FileDate = 0;    // modification time
  int32_t PackedSize = 0;    // compressed bytes
  int32_t UnpackedSize = 0;  // uncompressed bytes
  uint8_t Ratio = 0;         // CompressRatio(PackedSize, UnpackedSize)
  uint32_t CRC = 0;          // stored checksum (CRC-16 types zero-extended)
  std::string MethodName;    // the method's name
  uint16_t Method = 0;       // method code as stored
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t InternalAttr = 0;
  uint32_t ExternalAttr = 0;
  bool Encrypted = false;
  uint8_t DeflateOption = 0;  // ZIP: 0, 2, 4 or 6 from flag bits 1-2
  std::string FileComment;    // only during the entry's OnRead
};

// Holds the state of every property and of the current entry for all its
// descendants. Properties that only some leaves publish are protected here;
// a leaf makes its subset public with using-declarations:
//   all leaves:  ArcType, FileSpec, OnActivate, OnDeactivate
//   TArkvue:     ZipCmntBufSize, ShowBlankDirs, OnRead, OnReadBegin,
//                OnReadEnd, OnTotals
//   extractors:  ExtractDir, UseStoredDirs, SetDateTo, ProgressNotify,
//                OnProgress, OnBegin, OnEnd, OnFileExists
//   TUnZIP:      ZipCmntBufSize, Passwords, OnGetPassword (TUnGZIP too)
//   TUnCAB:      OnNextCabinet
// About, ArchiveFile and OnError are public for all.
class TZipCommon : public TAwkMain {
 public:
  explicit TZipCommon(TComponent* AOwner = nullptr);
  ~TZipCommon() override;
  const char* ClassName() const override { return "TZipCommon"; }

  // Path of the archive. Setting it turns it into the platform's path form,
  // stores it and runs DetectArcType; an empty value sets ArcType to atNA
  // without touching the disk.
  //   REQUIRES: no archive run in progress (EArchiveBusy).
  const std::string& ArchiveFile() const { return archiveFile_; }
  virtual void SetArchiveFile(const std::string& Value);

  // Detects the archive type of ArchiveFile: sets ArcType, ArcStart,
  // ArcFileSize (and SfxZipOffset). Reports nothing; raises E_RAISE 25115
  // (after OnError) only when closing the file fails.
  void DetectArcType();
  // Assigns Detected's ArchiveFile together with the results of the
  // detection Detected just ran on it, without reading the file again.
  //   REQUIRES: Detected's detection is the last one of the process (so
  //   SfxZipOffset is its) and this component detects with the same
  //   ZipCmntBufSize.
  void TakeArchiveFile(const TZipCommon& Detected);

  // 1-based file position of the first archive header: 1 for an archive at
  // the start of the file, offset + 1 for one inside an executable; after
  // the ZIP tail search of an executable, the local-header offset stored in
  // the first central header (as stored, 0-based).
  int64_t ArcStart() const { return arcStart_; }
  // Size of the archive file, set by detection and by every listing run.
  int64_t ArcFileSize() const { return arcFileSize_; }

  // Current entry (valid inside the run's events).
  const TArcEntry& Entry() const { return entry_; }
  const std::string& FileName() const { return entry_.FileName; }
  TDateTime FileDate() const { return entry_.FileDate; }
  int32_t PackedSize() const { return entry_.PackedSize; }
  int32_t UnpackedSize() const { return entry_.UnpackedSize; }
  uint8_t Ratio() const { return entry_.Ratio; }
  uint32_t CRC() const { return entry_.CRC; }
  const std::string& MethodName() const { return entry_.MethodName; }
  uint16_t Method() const { return entry_.Method; }
  uint16_t VersionMadeBy() const { return entry_.VersionMadeBy; }
  uint16_t VersionNeeded() const { return entry_.VersionNeeded; }
  uint16_t InternalAttr() const { return entry_.InternalAttr; }
  uint32_t ExternalAttr() const { return entry_.ExternalAttr; }
  bool Encrypted() const { return entry_.Encrypted; }
  uint8_t DeflateOption() const { return entry_.DeflateOption; }
  const std::string& FileComment() const { return entry_.FileComment; }
  // Valid from the start of a listing walk until its OnTotals has returned.
  const std::string& ArchiveComment() const { return archiveComment_; }
  // The system image-list index of the icon the shell associates with the
  // current entry's file name (name part only; no disk access).
  int IconIndex() const;

  // Error reporting. FN: the file concerned; VolumeID: "0" unless a
  // multi-volume set is involved; ECode: a message id (ArcMessages.h).
  // Report calls OnError when assigned and returns; Raise does the same and
  // then throws E_RAISE with the text of ECode.
  void ReportArchiveError(const std::string& FN, const std::string& VolumeID, int ECode);
  [[noreturn]] void RaiseArchiveError(const std::string& FN, int ECode,
                                      const std::string& VolumeID = "0");

  TOnError OnError;

 protected:
  // The front ends' detection call runs a component of its own.
  friend TDetection DetectArcType(const std::string& File, int32_t ZipCmntBufSize);

  // Result of the last detection. Writing any value does not store it: it
  // re-runs detection on the current ArchiveFile (atNA when that is empty).
  TArcType ArcType() const { return arcType_; }
  void SetArcType(TArcType Value);

  // Wildcard that selects entries ("/" turned into "\"). An empty value
  // stays empty (selects nothing) until Loaded makes it "*.*".
  const std::string& FileSpec() const { return fileSpec_; }
  void SetFileSpec(const std::string& Value);

  // Widens the tail window of the ZIP end-record search in executables;
  // clamped to 0..32767.
  int32_t ZipCmntBufSize() const { return zipCmntBufSize_; }
  void SetZipCmntBufSize(int32_t Value);

  bool ShowBlankDirs() const { return showBlankDirs_; }
  void SetShowBlankDirs(bool Value) { showBlankDirs_ = Value; }

  // Output folder with its trailing delimiter. Setting a non-empty value
  // turns it into the platform's path form and appends the delimiter;
  // setting an empty value takes the folder of ArchiveFile (empty when
  // ArchiveFile is empty or has no folder).
  const std::string& ExtractDir() const { return extractDir_; }
  void SetExtractDir(const std::string& Value);

  bool UseStoredDirs() const { return useStoredDirs_; }
  void SetUseStoredDirs(bool Value) { useStoredDirs_ = Value; }

  // Every read and write also copies the value into SetDateToShared.
  TSetDate SetDateTo();
  void SetSetDateTo(TSetDate Value);

  TProgressNotify ProgressNotify() const { return progressNotify_; }
  void SetProgressNotify(TProgressNotify Value) { progressNotify_ = Value; }

  // Owned by the component; assigning copies the given list's lines.
  TStringList& Passwords() { return passwords_; }
  void SetPasswords(const TStringList& Value);

  // Entry name (as stored) to the current output name (FileName). The
  // extraction frame (TUnBase) overrides it with the output-path rule of
  // ExtractDir and UseStoredDirs; this default only turns "/" into "\" and
  // takes the name as it stands, which is what the listing needs.
  virtual void BuildOutputPath(const std::string& Name);

  // Replaces an empty FileSpec by "*.*".
  void Loaded() override;

  // Events; each leaf publishes its subset (see the class comment).
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TOnProgress OnProgress;
  TOnBegin OnBegin;
  TOnEnd OnEnd;
  TOnFileExists OnFileExists;
  TOnGetPassword OnGetPassword;
  TOnNextCabinet OnNextCabinet;
  TOnRead OnRead;
  TNotifyEvent OnReadBegin;
  TNotifyEvent OnReadEnd;
  TOnTotals OnTotals;

  // Stores a new ArchiveFile without running detection: a cabinet set's
  // extraction moves on to the next cabinet of the same set, whose type is
  // already known.
  void StoreArchiveFile(const std::string& Value) { archiveFile_ = Value; }

  // Run state the descendants write directly.
  TArcType arcType_ = atNA;
  int64_t arcStart_ = 0;
  int64_t arcFileSize_ = 0;
  TArcEntry entry_;
  std::string archiveComment_;

 private:
  std::string archiveFile_;
  std::string fileSpec_;
  std::string extractDir_;
  int32_t zipCmntBufSize_ = 0;
  bool showBlankDirs_ = false;
  bool useStoredDirs_ = false;
  TSetDate setDateTo_ = OrigDate;
  TProgressNotify progressNotify_ = Ten;
  TStringList passwords_;
};

// ---------------------------------------------------------------------------
// Signature map.

// How many bytes ArcTypeFromSignature looks at, at most.
constexpr size_t kSignatureProbe = 512;

// The archive type for the bytes found where an archive may start.
//   Mode 1: Head was read at the start of the file; Mode 0: inside an
//   executable. Head holds the bytes read there (the first four are the
//   signature; the checks that tell two-letter signatures from text, and
//   RAR 5 from RAR, look further when the bytes are there); Remaining is the
//   number of bytes from there to the end of the file.
// Returns atNA for a signature the mode does not accept, atUnknown when
// nothing matches. Sets ArcStart to 7717 for the B7 92 / B7 DF stubs.
TArcType ArcTypeFromSignature(int Mode, const uint8_t* Head, size_t HeadSize, int64_t Remaining,
                              int64_t& ArcStart);

// ---------------------------------------------------------------------------
// Helpers (pure functions of their arguments unless noted).

// Inline: the wildcard match and every listing step call it per entry.
inline std::string SlashToBackslash(std::string S) {
  for (char& c : S)
    if (c == '/') c = '\\';
  return S;
}
// Empty stays empty; otherwise "\" is appended unless already last.
std::string AppendBackslash(const std::string& S);
// Removes a leading "\", else a drive: the first 3 characters when the path
// contains ":\", else up to and including the first ":".
std::string StripDrive(const std::string& Path);
// (v >> 16) | (v << 16): a date-word-then-time-word pair as a DOS date-time.
uint32_t SwapWords(uint32_t V);
// Octal digits of S, left to right; every other character is skipped. The
// value wraps modulo 2^64 for absurdly long digit runs.
int64_t OctalToInt(const std::string& S);
int64_t OctalToInt(const char* S, size_t Length);
// Increments the decimal text VolumeNumber and returns the next volume's
// name beside ArchiveFile: NAME.A01 .. NAME.A99, NAME.100 .. NAME.999 (NAME
// is the file name up to its first "."); empty from number 1000 on.
std::string NextVolumeName(const std::string& ArchiveFile, std::string& VolumeNumber);
// The volume number of ArchiveFile itself, as NextVolumeName counts: "1" for
// NAME.A01 .. "999" for NAME.999, "0" for any other name (the first volume),
// so that a set walked from a later volume goes on with the one after it.
std::string VolumeNumberOf(const std::string& ArchiveFile);
// The volume Name (from NextVolumeName) as it is on disk: where the file
// system tells letter case apart and Name is missing, the same name with its
// extension in lower case when that exists (archivers there write NAME.a01
// beside name.arj). Otherwise Name.
std::string VolumeOnDisk(const std::string& Name);
// Percentage saved, 0..100 (1 for a file that shrank by less than 1 %).
uint8_t CompressRatio(int32_t Packed, int32_t Unpacked);
// 0 and invalid values give 1980-01-01 00:00:00.
TDateTime DosDateToDateTime(uint32_t V);
// Seconds since 1970-01-01 UTC to local time (shifted by TimeZoneBias). False
// when the shifted value is 0 or less, or past the calendar.
bool TryUnixToDateTime(int64_t T, TDateTime& Result);
// As TryUnixToDateTime; throws EConvertError when that fails.
TDateTime UnixToDateTime(int64_t T);
