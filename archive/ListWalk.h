// The state of one listing run and the steps every archive family shares;
// the per-family listing steps (archive/List*.cpp) behind one small
// interface, found through the table in Arkvue.cpp keyed by TArcType.
//
// A run (TArkvue::Activate):
//   1. the family's Init positions the walk: CurPos (1-based) at the first
//      header, EndPos (the walk stops before it; normally the file size);
//   2. while NextPos + HeaderSize < EndPos: CurPos := NextPos + 1, the
//      HeaderSize bytes at NextPos are read into Header (zero-filled past
//      what the file holds), NextPos moves past them, and the family's
//      Process handles the entry, setting NextPos to the next header or
//      calling End();
//   3. a Process that leaves NextPos at or before the header it processed
//      (in the same file) ends the walk: no input can make it loop;
//   4. when the loop stops for want of room (no End()), the family's
//      EndsHere tells whether what is left is its end; a header cut short
//      there, or one a Process finds cut short or damaged, ends the run
//      with 25135 or the damage's id, BrokenHeaderAt() naming the header.
// Invariants: positions are 0-based file offsets unless named CurPos;
// Header.size() == HeaderSize; the shared archive file is open throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/Arkvue.h"

class TListWalk;

// One family's listing steps. An object lives for one run, so it may keep
// the family's run state (volume number, remaining files, ...).
class TListFormat {
 public:
  virtual ~TListFormat() = default;
  // Bytes read per walk step.
  virtual size_t HeaderSize() const = 0;
  // Per-type initialisation (may read headers, set the archive comment,
  // report or raise). Sets W.CurPos; may change W.EndPos or End() the walk.
  virtual void Init(TListWalk& W) = 0;
  // Processes the header block in W.Header read at W.CurPos - 1.
  virtual void Process(TListWalk& W) = 0;
  // After the last step, before the totals.
  virtual void Finish(TListWalk& W) {}
  // Whether another header block is read with Left bytes before EndPos.
  virtual bool HeaderFits(int64_t Left) const { return Left > int64_t(HeaderSize()); }
  // The loop stopped at W.NextPos with Left bytes before W.EndPos (Left <=
  // 0: the last entry's data or link reach the end or beyond) and no End():
  // whether that is the archive's end. False: a header is cut short there.
  // The default takes every such stop for the end (a family that cannot
  // tell).
  virtual bool EndsHere(TListWalk& W, int64_t Left) { return true; }
};

// The families (one file each).
std::unique_ptr<TListFormat> NewBhList();    // ListBh.cpp
std::unique_ptr<TListFormat> NewZipList();   // ListZip.cpp
std::unique_ptr<TListFormat> NewArjList();   // ListArj.cpp
std::unique_ptr<TListFormat> NewArcList();   // ListArc.cpp (ARC)
std::unique_ptr<TListFormat> NewPakList();   // ListArc.cpp (PAK)
std::unique_ptr<TListFormat> NewCabList();   // ListCab.cpp
std::unique_ptr<TListFormat> NewGzipList();  // ListGzip.cpp
std::unique_ptr<TListFormat> NewTarList();   // ListTar.cpp
std::unique_ptr<TListFormat> NewZooList();   // ListZoo.cpp
std::unique_ptr<TListFormat> NewHaList();    // ListHa.cpp
std::unique_ptr<TListFormat> NewRarList();   // ListRar.cpp
std::unique_ptr<TListFormat> NewLzhList();   // ListLzh.cpp

class TListWalk {
 public:
  // REQUIRES: the shared archive holds Owner's ArchiveFile, open.
  explicit TListWalk(TArkvue& Owner);

  int64_t NextPos = 0;          // next header to read
  int64_t CurPos = 0;           // 1-based position of the header being processed
  int64_t EndPos = 0;           // the walk stops before it
  std::vector<uint8_t> Header;  // the header block of the current step
  size_t HeaderRead = 0;        // bytes of it the file delivered

  // Runs Init, the walk and the totals with Format.
  void Run(TListFormat& Format);
  // Ends the walk after the current step.
  void End() { ended_ = true; }

  // The component's settings and results.
  TArkvue& Owner() { return owner_; }
  TSharedArchive& File() { return file_; }
  TArcEntry& Entry() { return owner_.entry_; }
  const std::string& ArchiveFile() const { return owner_.ArchiveFile(); }
  TArcType ArcType() const { return owner_.arcType_; }
  int64_t ArcStart() const { return owner_.arcStart_; }
  int64_t ArcFileSize() const { return owner_.arcFileSize_; }
  bool ShowBlankDirs() const { return owner_.ShowBlankDirs(); }
  void SetArchiveComment(std::string Text) { owner_.archiveComment_ = std::move(Text); }
  int32_t Count() const { return count_; }

  // Starts an entry: FileComment and DeflateOption cleared.
  void BeginEntry();
  // The FileSpec test on a name (name parts only).
  bool Matches(const std::string& Name) const;
  // Lists the entry whose properties the family filled (except Ratio):
  // counts it, adds its sizes to the totals, sets Ratio and fires
  // OnReadBegin, OnRead(Offset, Count), OnReadEnd.
  void ListEntry(int32_t Offset);

  // Reads a name at NextPos: Length bytes (256 when 0), cut at the first
  // NUL; NextPos moves by the name's length, plus 1 for the NUL when Length
  // is 0. FileName := the name with "/" turned into "\". Returns the name.
  const std::string& ReadName(size_t Length);
  // A comment of Length bytes (up to 2500 when 0) at Pos, cut at the first
  // NUL, limited to the bytes the file holds there. Moves no position.
  std::string ReadComment(int64_t Pos, size_t Length);
  // Seek + read of exactly Count bytes.
  bool ReadAt(int64_t Pos, void* Buffer, size_t Count) { return file_.ReadAt(Pos, Buffer, Count); }

  // The header at At is cut short by the end of the file: 25135, raised,
  // with BrokenHeaderAt() = At.
  [[noreturn]] void CutShort(int64_t At);
  // The header at At is damaged (Code, "Bad file header" unless given):
  // raised, with BrokenHeaderAt() = At.
  [[noreturn]] void Damaged(int64_t At, int Code = msgBadFileHeader);
  // Reads up to Count bytes at Pos; returns how many it got.
  size_t ReadSome(int64_t Pos, void* Buffer, size_t Count);

  // Error reporting on the component (FN defaults to ArchiveFile).
  void Report(const std::string& FN, const std::string& VolumeID, int Code);
  [[noreturn]] void Raise(int Code, const std::string& VolumeID = "0");
  [[noreturn]] void RaiseFor(const std::string& FN, int Code, const std::string& VolumeID);

  // Moves to another file of a set (ARJ volume, next cabinet): closes the
  // current file (failure: raise 25115), looks for Path (missing: report
  // 25903 for ReportName and look once more, then raise 25132), opens it
  // (failure: raise 25135); a raise after the close reopens ArchiveFile
  // first. Then ArcFileSize and EndPos are Path's size and NextPos is 0.
  void MoveTo(const std::string& Path, const std::string& ReportName, const std::string& VolumeID);

 private:
  TArkvue& owner_;
  TSharedArchive& file_;
  int32_t count_ = 0;
  uint32_t totalPacked_ = 0;  // wraps as the 32-bit totals do
  uint32_t totalUnpacked_ = 0;
  unsigned generation_ = 0;  // bumped by MoveTo
  bool ended_ = false;
  std::vector<char> nameBuf_;
};

// The names of the method codes of a family (unlisted codes: "Unknown").
const char* LzhMethodName(uint16_t Method);  // LZH and the types without a table
