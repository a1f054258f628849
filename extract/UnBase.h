// The extraction run that every extractor shares (TUnZIP, TUnGZIP, TUnTAR,
// TUnCAB, and the ARJ, LHA, ZOO and ARC extractors).
//
// An extractor derives from TUnBase, describes itself once in a static
// TExtractTraits (the archive types it takes, what FileSpec is matched
// against, the order in which the host is asked, the RecNum it passes, its
// CRC kind, where file dates come from, and how far errors reach the
// caller), and overrides DoExtract with its walk:
//
//   void TUnFoo::DoExtract() {
//     RunFrame([this] {
//       ... position the archive, FireActivate() ...
//       for each entry:
//         BuildOutputPath(stored name);
//         if (!Wanted(stored name)) continue;
//         if (!AskHost()) continue;               // OnFileExists / OnBegin
//         MakeOutputFolder();
//         if (!CreateOutput()) { ReportArchiveError(FileName(), "0", 25134); ... }
//         CopyStored(packed, TCrcKind::Crc16);    // or a decoder over a TPackedInput
//         CloseOutput(dos date-time);
//         FinishEntry(stored crc);                // 25117 on mismatch, then OnEnd
//     });
//   }
//
// Contracts:
//  1. One run per process. RunFrame holds the process's TArchiveRun for the
//     whole run, so a second extraction, listing or detection started from
//     an event handler throws EArchiveBusy (never swallowed by RunFrame).
//  2. RunFrame checks the preconditions in this order, each raised through
//     RaiseArchiveError with FN = ArchiveFile and VolumeID "0": ArchiveFile
//     empty -> 25140; ArcType not one of Traits().Types -> 25139; the archive
//     cannot be opened -> 25134. None of them fires OnActivate/OnDeactivate.
//  3. Once the archive is open, RunFrame always ends with: every file
//     written behind (SetWriteBehind) done and its entry ended, in order,
//     unless an entry's end itself ended the run (the later entries are
//     then never told, and the files the run made for them are removed, so
//     that what is left is what entry after entry would leave); the output file
//     closed (if a failure left it open), the run buffers freed, the shared
//     archive closed, OnDeactivate; also when the walk raised. Which
//     exceptions then leave Extract is Traits().Catch. An exception that
//     ends the run while an output file is open gives that entry the
//     outcome of its kind (CaughtFailure); one the run swallows and that
//     nobody has told the host yet (out of memory, a runtime I/O error) is
//     reported before OnDeactivate, with FN = the output name inside an
//     entry, else ArchiveFile.
//  4. Nothing is written outside ExtractDir: BuildOutputPath drops "." and
//     ".." components and any drive or root of a stored name, and on Windows
//     makes reserved device names, ":" and control characters harmless. An
//     output name equal to the archive being read is never created.
//  5. The output writer, CRC register, progress state and input buffer are
//     the run's (members here, used by one run at a time per contract 1);
//     decoders reach them only through the services below.
//  6. Every entry handed to the host through AskHost ends in exactly one
//     outcome (TEntryOutcome) unless the run ends first; FinishEntry and
//     EndEntry fire OnEnd with CRC_PASS = (outcome == eoOk).
//
// Units: sizes and positions are byte counts; dates handed to CloseOutput
// are DOS date-times in local time (date in the high word).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/AwkMain.h"
#include "decode/Crc.h"
#include "decode/Inflate.h"
#include "extract/DecodeResults.h"
#include "extract/WriteBehind.h"
#include "rtl/LinkSafe.h"

class TFileStream;
class TUnBase;
class TZipCrypto;

// The checksum a format keeps per entry.
enum class TCrcKind : uint8_t { None = 0, Crc16 = 16, Crc32 = 32 };

// What FileSpec is matched against (both sides through StripDrive).
enum class TSpecTarget : uint8_t {
  None,        // no match: every entry is a candidate (GZIP)
  StoredPath,  // the stored name with "/" turned into "\" (ZIP, ARJ)
  OutputPath,  // the output path BuildOutputPath made (LHA, ZOO, ARC, CAB, TAR)
};

// Which host question comes first; either answer false skips the entry.
enum class THostOrder : uint8_t { FileExistsFirst, BeginFirst };

// The RecNum AskHost passes to OnBegin.
enum class TRecNumRule : uint8_t {
  Candidates,     // 1-based count of entries that reached AskHost (ZIP, GZIP, CAB)
  NextExtracted,  // 1 + entries extracted so far (ARJ, TAR)
  Extracted,      // entries extracted so far, 0-based (ARC)
  Zero,           // always 0 (ZOO)
};

// Where an entry's file date comes from. Only None changes what the frame
// does (CloseOutput then never sets a date); the others document the source
// of the DOS date-time the extractor hands to CloseOutput.
enum class TDateSource : uint8_t {
  None,             // the file keeps the time of writing (LHA)
  EntryHeader,      // the entry's own header (ARJ, ZOO, ARC, CAB, TAR)
  CentralHeader,    // ZIP: the central directory, never the local header
  HeaderOrArchive,  // GZIP: the member header's time, else the archive file's
};

// How far exceptions raised inside a run reach the caller of Extract.
enum class TRunCatch : uint8_t {
  Nothing,        // everything leaves Extract (after contract 3's cleanup)
  ArchiveErrors,  // E_RAISE ends the run quietly; other exceptions leave (ZIP)
  Everything,     // every exception ends the run quietly (GZIP, ARJ, ARC)
};

// An extractor's fixed choices: one row per extractor, in its .cpp, written
// with designated initializers ({.RunName = "ZIP extraction", .Types = ...}).
// Instances have static storage.
struct TExtractTraits {
  const char* RunName;  // for EArchiveBusy messages ("ZIP extraction")
  uint32_t Types;       // bit (1 << TArcType) per accepted type
  TSpecTarget SpecTarget;
  bool SpecNamesOnly;  // WildcardMatch's NamesOnly
  THostOrder HostOrder;
  TRecNumRule RecNum;
  TCrcKind Crc;
  TDateSource Dates;
  TRunCatch Catch;
};
constexpr uint32_t ArcTypeBit(TArcType T) { return uint32_t(1) << unsigned(T); }

// The entry's packed bytes, read from the shared archive's current position
// in pieces of at most 32768 bytes, decrypted when a TZipCrypto is given,
// and counted for progress: every Pull first reports the bytes handed out
// before it (they are consumed by then); for a decoder (not Always) each
// piece is also cut where the entry's percentage next becomes due. A decoder pulls from it
// directly; CopyPacked copies it to the output.
//   REQUIRES: the run's input buffer exists (inside RunFrame); one
//   TPackedInput per entry; the shared archive is positioned at the data.
class TPackedInput : public TDecodeSource {
 public:
  // Packed: the entry's packed byte count (the progress total). Always:
  // report every change of the percentage (stored data) instead of its
  // multiples of the step (decoders).
  TPackedInput(TUnBase& Run, int64_t Packed, bool Always, TZipCrypto* Crypto = nullptr);
  size_t Pull(const uint8_t*& Data) override;

  int64_t Total() const { return total_; }
  int64_t HandedOut() const { return total_ - left_; }
  // Packed bytes not yet read ("packed bytes left").
  int64_t Left() const { return left_; }
  // True when a read delivered fewer bytes than the entry claims.
  bool ShortRead() const { return shortRead_; }

 private:
  TUnBase& run_;
  int64_t total_;
  int64_t left_;
  bool always_;
  TZipCrypto* crypto_;
  bool shortRead_ = false;
  int64_t due_;  // the next progress point (ProgressThrough)
};

class TUnBase : public TZipCommon {
 public:
  TUnBase(TComponent* AOwner, const TExtractTraits& Traits);
  ~TUnBase() override;
  const char* ClassName() const override { return "TUnBase"; }

  // Runs the whole extraction; all outcomes are reported through events
  // (see Traits().Catch for the exceptions that may leave it).
  void Extract();

  // Archive input is read in pieces of at most this many bytes.
  static constexpr size_t kInputSize = 32768;

  const TExtractTraits& Traits() const { return traits_; }
  bool AcceptsType(TArcType T) const { return (traits_.Types & ArcTypeBit(T)) != 0; }

  // The entry counter of the run (the RecNum source; see TRecNumRule).
  int32_t Count() const { return count_; }
  // The outcome of the entry whose OnEnd is running (or that ended last).
  TEntryOutcome Outcome() const { return outcome_; }

  // Entries are written to memory instead of files: no folder or file is
  // made, no date or attribute set. MemoryOutput() holds the bytes of the
  // entry written last, from its creation until the next one's (valid in
  // its OnEnd). An entry longer than Limit bytes fails as a write to a full
  // disk would. Set before Extract.
  void SetMemoryOutput(size_t Limit) {
    toMemory_ = true;
    memoryLimit_ = Limit;
  }
  bool ToMemory() const { return toMemory_; }
  const std::string& MemoryOutput() const { return memory_; }

  // Write-behind: an extractor that supports it (TAR) decodes each small
  // entry (at most kBehindEntry bytes) whole into memory and hands the
  // create, write, date and close of its file to one of Workers threads,
  // with at most kBehindBytes in flight; larger entries are written as
  // before. Every check of the name is made before the hand-over, and
  // every event an entry raises after the host's questions (OnError,
  // OnEnd, an information box) still comes in entry order, once its file
  // is written; but the questions of later entries (OnFileExists, OnBegin)
  // may come before an earlier entry's end. An entry that replaces an
  // existing name (or removes what is there) waits for every earlier file
  // and begins only when the run goes on, so that a failure that ends the
  // run leaves existing files as entry after entry would. Off (0) by default; never for
  // memory output or while OnProgress is set. A run starts its threads at
  // its StartAfter-th small entry, so that a short run pays for none.
  // Set before Extract.
  void SetWriteBehind(unsigned Workers, unsigned StartAfter = 32) {
    behindWorkers_ = Workers;
    behindStartAfter_ = StartAfter;
  }
  // The workers worth having here: a few, none on a single core.
  static unsigned WriteBehindWorkers();
  static constexpr size_t kBehindEntry = size_t(1) << 20;
  static constexpr size_t kBehindBytes = size_t(64) << 20;

  // Parallel fill: a stored entry of at least kParallelFill bytes whose
  // output lies on a memory file system (TFileStream::OnMemoryFileSystem,
  // where the system makes a file's pages one write at a time) is copied
  // by Threads threads reading the archive straight into the output's
  // pages; everywhere else it is written as ever. The file, its date, its
  // progress points and every failure's report are the same either way.
  // Off (0, the default; a single thread would be slower than writes).
  // Set before Extract.
  void SetParallelFill(unsigned Threads) { fillThreads_ = Threads < 2 ? 0 : Threads; }
  static constexpr int64_t kParallelFill = int64_t(8) << 20;
  // Entries the last run filled in parallel.
  int32_t FilledInParallel() const { return filledInParallel_; }

  // Published by every extractor.
  using TZipCommon::ArcType;
  using TZipCommon::ExtractDir;
  using TZipCommon::FileSpec;
  using TZipCommon::OnActivate;
  using TZipCommon::OnBegin;
  using TZipCommon::OnDeactivate;
  using TZipCommon::OnEnd;
  using TZipCommon::OnFileExists;
  using TZipCommon::OnProgress;
  using TZipCommon::ProgressNotify;
  using TZipCommon::SetArcType;
  using TZipCommon::SetDateTo;
  using TZipCommon::SetExtractDir;
  using TZipCommon::SetFileSpec;
  using TZipCommon::SetProgressNotify;
  using TZipCommon::SetSetDateTo;
  using TZipCommon::SetUseStoredDirs;
  using TZipCommon::UseStoredDirs;

  // OnError, deferred behind the entries still being written (see
  // SetWriteBehind); the raise first waits for all of them, whose ends
  // come before it.
  void ReportArchiveError(const std::string& FN, const std::string& VolumeID, int ECode);
  [[noreturn]] void RaiseArchiveError(const std::string& FN, int ECode,
                                      const std::string& VolumeID = "0");

  // -------------------------------------------------------------------------
  // Pure rules of the frame, public for tests and front ends.

  // Entry name -> output path. Name is the stored name (either delimiter);
  // Dir the extraction folder with its trailing delimiter. Windows selects
  // the platform's rules ("\" and drive letters, device names). Returns the
  // path in that platform's form; a name whose file part is empty (a folder
  // entry, or one that named only "." / "..") yields a path ending in the
  // delimiter.
  static std::string OutputPathFor(const std::string& Name, const std::string& Dir,
                                   bool UseStoredDirs, bool Windows);
  // One stored path component made harmless on Windows: reserved device
  // names (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension)
  // get a "_" prefix; ":" and control characters become "_".
  static std::string HarmlessComponent(const std::string& Component);

  // False when Done or Total is 0. Otherwise Percentage := Done * 100 div
  // Total; Last takes it; true when (Always or Percentage mod Step = 0) and it
  // differs from the previous Last. Step in 5..25.
  static bool ProgressDue(bool Always, int Step, uint8_t& Last, int64_t Total, int64_t Done);
  // The smallest done count above Done at which ProgressDue could next be
  // true for this Step (Always: any change), or Total when none is left.
  static int64_t NextProgressPoint(bool Always, int Step, int64_t Total, int64_t Done);

 protected:
  // Empty here; every extractor overrides it with its run.
  virtual void DoExtract() {}

  // The run skeleton (contracts 1-3): claims the run, sets up progress,
  // checks the preconditions, opens the archive, allocates the input buffer,
  // runs Walk, then cleans up and fires OnDeactivate. Walk positions the
  // archive, calls FireActivate and processes the entries.
  void RunFrame(const std::function<void()>& Walk);
  // OnActivate, once the archive is open and positioned.
  void FireActivate();
  // Whether the run ends with OnDeactivate (true at the start of every
  // run); a format whose first check fails before OnActivate clears it.
  void SetDeactivateDue(bool Due) { deactivateDue_ = Due; }

  // --- Per entry -------------------------------------------------------------

  // Sets FileName to the output path of Name under ExtractDir (which becomes
  // the current folder when empty; a relative one is taken from the current
  // folder); an empty Name clears FileName. See OutputPathFor.
  void BuildOutputPath(const std::string& Name) override;
  // The same, always without stored folders: only Name's file part is kept
  // (formats whose output goes straight into ExtractDir).
  void BuildFlatOutputPath(const std::string& Name);

  // FileSpec test per Traits(): StoredName is the entry's name as stored
  // (used for TSpecTarget::StoredPath; the others use FileName()).
  bool Wanted(const std::string& StoredName) const;

  // Counts the candidate per Traits().RecNum and asks the host in
  // Traits().HostOrder: OnFileExists (only when FileName exists as a file)
  // and OnBegin (RecNum per the rule). True when both accept. Resets the
  // entry's outcome, CRC register and progress.
  bool AskHost();
  // Counts an extracted entry (TRecNumRule NextExtracted and Extracted).
  void NoteExtracted() { ++extracted_; }

  // Creates every missing folder of FileName's folder chain, outermost
  // first, one level at a time; below ExtractDir it enters no link or
  // junction. Failures are not reported (CreateOutput then fails).
  void MakeOutputFolder();
  // Creates (truncates) FileName for writing. False, with outcome
  // eoCreateError, when it cannot be created or when it names the archive
  // being read, or when a folder of it is missing or a file; nothing is
  // reported. Refused (OutputRefused) when the path is longer than the
  // platform takes or a folder of it below ExtractDir is a link (or a link
  // at FileName cannot be removed); a link at FileName itself is removed and
  // a new file made in its place, so nothing is written through a link.
  // DeclaredSize (bytes, -1 none): the unpacked size the entry's header
  // declares. Every extractor whose format declares one passes it: output
  // past it is refused (WriteOutput writes the part up to it and returns
  // false; CopyPacked and OutputSink stop there), and the entry's outcome
  // becomes eoSizeExceeded.
  bool CreateOutput(int64_t DeclaredSize = -1);
  // Write-behind (see SetWriteBehind). Whether this run writes an entry
  // of Size bytes behind (counts the entry toward StartAfter).
  bool WritesBehind(int64_t Size);
  // Instead of CreateOutput for such an entry: the same checks of the
  // name, with the same results (false: outcome eoCreateError, and
  // OutputRefused() tells a refusal), and no file made yet. On true,
  // BehindBuffer() holds room for Size bytes of the entry's data.
  bool CreateBehind(int64_t Size);
  uint8_t* BehindBuffer();
  // Hands the entry's first Filled bytes of BehindBuffer() to a worker,
  // with its time (UTC, 0 none) and DOS attribute bits (-1 none), given
  // to it also after a short write when StampShort (TBehindFile). Then
  // runs on the run's thread, in entry order, once the file is written,
  // with FileName() and Outcome() as they were here and the worker's
  // failure applied: a short write makes the outcome eoWriteError, a
  // failed create eoCreateError (OutputRefused() when a link kept the
  // name, rtl::LastErrorMessage() the system's reason). Then goes on as
  // the extractor does after a create of that result, and ends the entry;
  // what it uses must last until RunFrame returns.
  using TBehindThen = std::function<void(TBehindFile::TResult)>;
  void QueueBehind(size_t Filled, TFileTime LastWrite, int64_t Attr, TBehindThen Then,
                   bool StampShort = true);
  // Waits for every file written behind and runs their ends, in order.
  void DrainBehind();

  // For an entry stored in parts that each declare their size (ARJ
  // volumes): raises the declared size by Bytes, the next part's.
  void DeclareMoreOutput(int64_t Bytes) {
    if (limit_ >= 0 && Bytes > 0) limit_ += Bytes;
  }
  // CreateOutput's checks of FileName without creating the file (for an
  // output made another way, such as a hard link): false, with outcome
  // eoCreateError, where CreateOutput would refuse or fail on the name; a
  // link at FileName is removed.
  bool ClaimOutputName();
  // Whether the last CreateOutput or ClaimOutputName was refused for the
  // path (see above) rather than failed by the system: an extractor whose
  // failed create ends the run still ends only this entry then.
  bool OutputRefused() const { return refused_; }
  bool OutputOpen() const { return out_ != nullptr || memoryOpen_; }
  // Writes Count bytes to the output file; false on a short write (disk
  // full) or past the declared size. REQUIRES: OutputOpen().
  bool WriteOutput(const void* Buffer, size_t Count);
  // Of Count more bytes, how many fit under the declared size; fewer than
  // Count sets the outcome eoSizeExceeded.
  size_t OutputRoom(size_t Count);
  // Whether an existing entry of the file system takes Path: a file, or a
  // link of any kind (which the run never follows).
  static bool OutputExists(const std::string& Path);
  // Closes the output. When SetDateTo is OrigDate (the process-wide copy)
  // and Traits().Dates is not None, the file gets DosDateTime (local time;
  // an impossible value or a failure leaves the time of writing), set
  // through the open handle just before it is closed.
  void CloseOutput(uint32_t DosDateTime);
  // The same, also giving the file the DOS attribute bits of Attr as
  // ApplyAttributes does (through the open handle where the platform can).
  void CloseOutput(uint32_t DosDateTime, uint32_t Attr);
  // Gives the open output the last write time Utc through its handle
  // (nothing when no file is open); for formats that keep a time finer
  // than a DOS date-time. Call it after the last write, before CloseOutput.
  void SetOutputTime(TFileTime Utc);
  // Gives the closed output file the DOS attribute bits of Attr (read-only,
  // hidden, system, archive); every other bit is ignored.
  void ApplyAttributes(uint32_t Attr);

  // CRC register of Traits().Crc (or of Kind), reset by AskHost.
  void ResetCrc();
  void UpdateCrc(const void* Data, size_t Size, TCrcKind Kind);
  void UpdateCrc(const void* Data, size_t Size) { UpdateCrc(Data, Size, traits_.Crc); }
  // The register in its stored form (CRC-32 complemented, CRC-16 as is).
  uint32_t CrcValue(TCrcKind Kind) const;

  // Records the entry's first failure (later ones do not replace it).
  void SetOutcome(TEntryOutcome O);
  // For a guard that ends only the entry, inside its catch block: records
  // the outcome of the exception being handled (CaughtFailure) and reports
  // what nobody has told the host yet (out of memory 25153, a runtime write
  // error 25114, a read error 25135) with FN = FileName(), VolumeID "0".
  void EntryCaught();
  // Compares the CRC (Traits().Crc; None compares nothing) with StoredCrc;
  // a mismatch or an earlier failure reports 25117 for the entry (except
  // eoCreateError, reported by the extractor as 25134); then
  // OnEnd(FileName, outcome == eoOk).
  void FinishEntry(uint32_t StoredCrc);
  // OnEnd(FileName, outcome == eoOk) without a CRC comparison.
  void EndEntry();

  // --- Decoding services -------------------------------------------------------

  // Copies Count stored bytes from the archive's position to the output,
  // with the CRC update of Kind (None: no CRC) and progress reported on
  // every change (total Count). A read that delivers nothing ends the copy
  // (outcome eoUnexpectedEnd); a short write raises E_RAISE 25114 "Error
  // writing to file" without OnError (outcome eoWriteError).
  void CopyStored(int64_t Count, TCrcKind Kind);
  // The same over an entry's packed input (decrypted or not).
  void CopyPacked(TPackedInput& In, TCrcKind Kind);

  // The progress relay: ProgressDue with the run's step and the entry's last
  // percentage; when due, OnProgress(FileName, percentage).
  void Progress(bool Always, int64_t Total, int64_t Done);
  // Reports, in order, every progress point from Due up to Done as if
  // Progress had been called at each one, so that a copy may move whole
  // buffers and still fire OnProgress at the same percentages. Due starts
  // at NextProgressPoint(Always, ProgressStep(), Total, 0); it is 0 once the
  // last point was passed.
  void ProgressThrough(bool Always, int64_t Total, int64_t Done, int64_t& Due);
  int ProgressStep() const { return progressStep_; }

  // For an output just created: copies Count stored bytes at Offset of the
  // archive to it by a parallel fill where SetParallelFill allows, with
  // progress as ProgressThrough(true, Count, ..., Due). True when done here
  // (all written and the archive positioned after them, or a write failure
  // with outcome eoWriteError); false when the caller is to copy the
  // ordinary way (nothing written, the archive's position unchanged).
  bool FillOutputFrom(int64_t Offset, int64_t Count, int64_t& Due);

  // A sink that writes decoded bytes through WriteOutput with the CRC
  // update of the traits; for TInflate and the other decoders.
  TDecodeSink& OutputSink();

  // The entry decoders' simple paths: a method this build does not decode
  // (outcome eoUnsupportedMethod, 25200 in an information box), and stored
  // data copied with CopyPacked whose write failure is shown in the box.
  void RefuseMethod();
  void CopyPackedShown(TPackedInput& In, TCrcKind Kind);

  // Inflates one entry (a ZIP entry, a GZIP member) from In through
  // OutputSink with the run's decoder (made on first use, about 320 KiB,
  // freed when the run ends), then tests progress once more.
  // Stream errors end the entry silently with its outcome set (the CRC
  // check that follows reports it); a refused flush outside a Huffman block
  // (the entry's final flush) raises 25114 through RaiseArchiveError.
  void InflateEntry(TPackedInput& In);
  // Packed bytes the last InflateEntry consumed: up to the end of its
  // stream (rounded up to a whole byte), whatever the decoder read ahead.
  uint64_t InflateUsed() const;
  // Bytes written to the output of the entry since CreateOutput.
  int64_t OutputWritten() const { return written_; }

  // The run's input buffer (kInputSize bytes, allocated by RunFrame).
  uint8_t* InputBuffer() { return input_.get(); }

  // Shows a decoder's message in an information box (rtl::Messages()), as
  // the entry decoders do for errors that end an entry.
  void InformationBox(const std::string& Text);

  int32_t count_ = 0;  // the entry counter (RecNum source)

 private:
  friend class TPackedInput;
  class TOutputSink;

  void CleanUpRun();
  // Write-behind: one deferred item, either a file with what follows its
  // write, or an event raised while files before it were in flight.
  struct TBehindItem {
    enum class TKind : uint8_t { File, Error, End, Box } Kind;
    std::unique_ptr<TBehindFile> File;
    TBehindThen Then;
    std::string Name;  // FileName() when an event was deferred (a File's is its Path)
    std::string FN;    // an error's file name
    std::string Text;  // an error's VolumeID; a box's text
    int32_t Code = 0;
    TEntryOutcome Outcome = TEntryOutcome::eoOk;
    uint64_t Key = 0;  // a File's NameKey of its path
    std::string Made;  // an End's file the run's thread created for its entry
  };
  // True when an event must wait its turn behind files in flight.
  bool Deferring() const { return !behind_.empty() && !emitting_; }
  void Defer(TBehindItem::TKind Kind, const std::string& FN, std::string Text, int32_t Code);
  // Runs the ends of the items at the front that are done, waiting for
  // the front ones while more than Keep are left.
  void PumpBehind(size_t Keep);
  static constexpr size_t kBehindItems = 4096;
  // CreateOutput's checks and state for a new output.
  bool ClaimForCreate(int64_t DeclaredSize, bool& Absent);
  void RunBehindItem(TBehindItem& Item);
  void StopBehind();
  // Once an entry's end ended the run: removes the files created for the
  // entries after it (only those made exclusively by this run, never one
  // that was there before).
  void RemoveLaterFiles();
  // Whether nothing takes FN, as AskHost would find (a name new in a folder
  // the run made is free without a look).
  bool NameFree(const std::string& FN);
  // Clears the run-long memory of folders and full names.
  void ForgetFileSystem();
  // Whether FN's folder is one this run made (so that only the run put
  // names in it).
  // POSIX only: Windows names a file in more ways than one.
  bool InMadeFolder(const std::string& FN);
  // claimed_'s key of FN: a hash of it with letters folded, so that a name
  // differing from a claimed one only in case is looked at (a folder may
  // ignore case). Two names of one key only cost a look.
  static uint64_t NameKey(const std::string& FN);
  // Whether a folder of FileName's chain below the extraction folder is
  // the name of a file still being written.
  bool FolderInFlight() const;
  // MakeOutputFolder's walk (Create) or CreateOutput's check of it.
  // Folders it found real or made are remembered for the rest of the run
  // (folders_), so that the entries of one folder check it once.
  rtl::TChainResult OutputChain(bool Create);
  // ClaimOutputName's checks; LinkAtName also removes a link at FileName
  // (CreateOutput leaves that to its no-follow create).
  bool ClaimName(bool LinkAtName);
  // Whether FileName names the archive being read (ArchiveFile expanded
  // once per name, not per entry).
  bool NamesArchive(const std::string& FN);
  // Sets the output's times (and, Attr >= 0, attributes) and closes it.
  void CloseWith(uint32_t DosDateTime, int64_t Attr);
  // Inside a catch block of RunFrame: whether Traits().Catch ends the run
  // quietly on the exception being handled (EArchiveBusy never), and, when
  // it does, the report of what nobody has told the host yet (as
  // EntryCaught) under FN.
  bool RunSwallows() const;
  void ReportRunFailure(const std::string& FN);
  void BuildPath(const std::string& Name, bool StoredDirs);

  const TExtractTraits& traits_;
  int32_t extracted_ = 0;
  int progressStep_ = 10;
  uint8_t lastPercent_ = 0;
  uint32_t crc32_ = kCrc32Init;
  uint16_t crc16_ = kCrc16Init;
  TEntryOutcome outcome_ = TEntryOutcome::eoOk;
  std::unique_ptr<TFileStream> out_;
  std::string outName_;  // the path out_ was created under
  std::string outRoot_;  // the extraction folder FileName was built under
  // Run-long memory of the file system, cleared at every run's start and
  // end: what the run made or verified itself stays true for it (nothing
  // of the run turns a folder into a link); what others change meanwhile
  // is their race, as it was between a check and its use.
  rtl::TKnownFolders folders_;  // real folders below outRoot_ (true: made by the run)
  // Names this run created (or claimed) in folders it made, by NameKey:
  // in such a folder every other name is free, so AskHost need not look.
  std::unordered_set<uint64_t> claimed_;
  std::string lastFolder_;        // the folder InMadeFolder found last ...
  bool lastMade_ = false;         // ... and whether the run made it
  std::string dirKey_, dirFull_;  // ExtractDir -> its full form
  std::string arcKey_, arcFull_;  // ArchiveFile -> its full form
  std::string absent_;            // the FileName AskHost found missing (create it exclusively)
  int64_t limit_ = -1;            // the entry's declared size, -1 none
  int64_t written_ = 0;           // bytes written to the output
  bool refused_ = false;
  bool toMemory_ = false;
  bool memoryOpen_ = false;  // an entry is being written to memory_
  size_t memoryLimit_ = 0;
  std::string memory_;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<TOutputSink> sink_;
  std::unique_ptr<TInflate> inflate_;
  bool archiveOpen_ = false;
  bool deactivateDue_ = true;
  unsigned fillThreads_ = 0;  // SetParallelFill
  int32_t filledInParallel_ = 0;
  // Write-behind (see SetWriteBehind).
  unsigned behindWorkers_ = 0;
  unsigned behindStartAfter_ = 32;
  unsigned behindSeen_ = 0;  // small entries of this run so far
  bool behindOn_ = false;    // this run may write behind
  std::unique_ptr<TWritePool> pool_;
  std::unique_ptr<TBehindFile> behindFile_;  // the entry being filled
  // File records done with, kept for the next entries (at most kSpares,
  // of buffers up to kSpareCapacity bytes).
  std::vector<std::unique_ptr<TBehindFile>> spare_;
  static constexpr size_t kSpares = 1024;
  static constexpr size_t kSpareCapacity = size_t(64) << 10;
  std::deque<TBehindItem> behind_;                   // entry order
  std::unordered_map<uint64_t, uint32_t> inFlight_;  // NameKey -> files of it in behind_
  bool emitting_ = false;                            // an item's end is running
  // The file the run's thread created exclusively for the entry at hand
  // while files before it were in flight (its End item takes it).
  std::string made_;
};
