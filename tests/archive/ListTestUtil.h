// Test helpers of the listing: one run of TArkvue recorded as rows and
// events.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "archive/Arkvue.h"
#include "tests/archive/ExpectedListing.h"
#include "tests/common/TestUtil.h"

namespace listtest {

// One OnRead as the listing reported it.
struct TRow {
  std::string Name;
  int64_t Unpacked = 0, Packed = 0;
  uint32_t Crc = 0;
  uint16_t Method = 0;
  bool Encrypted = false;
  // Offset and Filenum are the arguments of the OnRead call; the other fields are read from the
  // component while that call is running.
  int32_t Offset = 0, Filenum = 0;
  TDateTime Date = 0;
  std::string Comment;
};

// A whole run: its result, rows, error codes and the events in order
// ("activate", "begin", "read", "end", "totals", "deactivate", "error:N").
struct TRun {
  bool Ok = false;
  TArcType Type = atNA;
  std::vector<TRow> Rows;
  std::vector<int> Errors;
  std::vector<std::string> Events;
  // Stays -1 when OnTotals never fires, which keeps such a run apart from one that counted 0
  // entries.
  int32_t TotalFiles = -1;
  int64_t BrokenAt = -1;  // BrokenHeaderAt() after the run
  int64_t TotalPacked = 0, TotalUnpacked = 0;
  std::string ArchiveComment;
};

struct TSetup {
  std::string FileSpec = "*.*";
  bool BlankDirs = false;
  int32_t ZipCmntBufSize = 0;
  // When false, OnRead is left unassigned: Rows and ArchiveComment stay empty and no "read" event
  // is recorded, whatever the archive holds.
  bool AssignRead = true;
};

inline TRun List(const std::string& Path, const TSetup& S = TSetup()) {
  TRun r;
  TArkvue a;
  a.SetZipCmntBufSize(S.ZipCmntBufSize);
  a.SetArchiveFile(Path);
  a.SetFileSpec(S.FileSpec);
  a.SetShowBlankDirs(S.BlankDirs);
  r.Type = a.ArcType();
  // The handlers are assigned only after the setters and ArcType() have run, so Errors and Events
  // hold nothing raised by those earlier calls.
  a.OnActivate = [&](TObject*) { r.Events.push_back("activate"); };
  a.OnDeactivate = [&](TObject*) { r.Events.push_back("deactivate"); };
  a.OnReadBegin = [&](TObject*) { r.Events.push_back("begin"); };
  a.OnReadEnd = [&](TObject*) { r.Events.push_back("end"); };
  a.OnError = [&](TObject*, const std::string&, const std::string&, int32_t Code) {
    r.Errors.push_back(Code);
    r.Events.push_back("error:" + std::to_string(Code));
  };
  if (S.AssignRead) {
    a.OnRead = [&](TObject*, int32_t Offset, int32_t Filenum) {
      r.Events.push_back("read");
      TRow row;
      row.Name = a.FileName();
      row.Unpacked = a.UnpackedSize();
      row.Packed = a.PackedSize();
      row.Crc = a.CRC();
      row.Method = a.Method();
      row.Encrypted = a.Encrypted();
      row.Offset = Offset;
      row.Filenum = Filenum;
      row.Date = a.FileDate();
      row.Comment = a.FileComment();
      // Keeps the first non-empty comment seen; a run without rows leaves it empty even if the
      // archive has one.
      if (r.ArchiveComment.empty()) r.ArchiveComment = a.ArchiveComment();
      r.Rows.push_back(row);
    };
  }
  a.OnTotals = [&](TObject*, int32_t N) {
    r.Events.push_back("totals");
    r.TotalFiles = N;
    // The accessors that give one entry's sizes in OnRead are taken as the run's totals here, so
    // they must be read inside this handler.
    r.TotalPacked = a.PackedSize();
    r.TotalUnpacked = a.UnpackedSize();
  };
  r.Ok = a.Activate();
  r.BrokenAt = a.BrokenHeaderAt();
  return r;
}

}  // namespace listtest
