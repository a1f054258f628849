// What an exception that the run or an entry guard catches turns into: each
// kind its own outcome and, when nobody has told the host yet, its own
// message. Exceptions are thrown from inside the run through the fault hook
// (as the output or archive file is written or opened); a decoding failure
// comes from a fixture with one damaged block.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "extract/UnCAB.h"
#include "extract/UnGZIP.h"
#include "extract/UnZIP.h"
#include "rtl/Fault.h"
#include "rtl/Shell.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// Keeps information boxes off the screen.
class TQuietBoxes : public rtl::TMessageSink {
 public:
  TQuietBoxes() { previous_ = rtl::SetMessageSink(this); }
  ~TQuietBoxes() override { rtl::SetMessageSink(previous_); }
  void Information(const std::string&, const std::string&) override {}
  void Error(const std::string&, const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }

 private:
  rtl::TMessageSink* previous_;
};

// What the fault hook does at the first operation of its point: fail it
// as the system does (disk full, no exception), or throw from inside it.
enum TThrow { kNoFault, kDiskFull, kBadAlloc, kWriteError, kForeign };

class TFaultScope {
 public:
  TFaultScope(rtl::FaultPoint Point, TThrow Kind) {
    auto seen = std::make_shared<int>(0);
    old_ = rtl::SetFaultHook([=](rtl::FaultPoint P, const std::string&) {
      if (P != Point || ++*seen != 1) return false;
      switch (Kind) {
        case kNoFault: return false;
        case kDiskFull: return true;
        case kBadAlloc: throw std::bad_alloc();
        case kWriteError: throw EWriteError("Stream write error");
        case kForeign: throw std::runtime_error("thrown by a handler");
      }
      return false;
    });
  }
  ~TFaultScope() { rtl::SetFaultHook(old_); }

 private:
  rtl::FaultHook old_;
};

// The archives: fixtures, one of them with a damaged block.
enum TSource { kGzip, kZipCrypt, kZipPlain, kCab, kCabDamaged };

// sh_gcab_mszip.cab with the second data block's first deflate block made
// type 3 (its checksum cleared): the folder fails inside LARGE.TXT.
Bytes DamageSecondCabBlock(Bytes B) {
  const size_t first = rtl::GetU32(&B[36]);  // the only folder's first block
  const size_t second = first + 8 + rtl::GetU16(&B[first + 4]);
  std::fill(B.begin() + std::ptrdiff_t(second), B.begin() + std::ptrdiff_t(second) + 4, 0);
  B[second + 8 + 2] |= 0x06;  // after "CK": BTYPE 3
  return B;
}

// The archive of Source, written into Dir when it is made here.
std::string ArchiveOf(TSource Source, const ScratchDir& Dir) {
  switch (Source) {
    case kGzip: return vortest::Fixture("gzip/t.txt.gz");
    case kZipCrypt: return vortest::Fixture("zip/sh_infozip_encrypted.zip");
    case kZipPlain: return vortest::Fixture("zip/sh_infozip_levels.zip");
    case kCab: return vortest::Fixture("cab/sh_gcab_mszip.cab");
    case kCabDamaged: {
      Bytes b = DamageSecondCabBlock(vortest::ReadBytes(ArchiveOf(kCab, Dir)));
      std::string p = Dir / "damaged.cab";
      vortest::WriteBytes(p, b.data(), b.size());
      return p;
    }
  }
  return "";
}

std::unique_ptr<TUnBase> ExtractorOf(TSource Source) {
  if (Source == kGzip) return std::make_unique<TUnGZIP>();
  if (Source == kCab || Source == kCabDamaged) return std::make_unique<TUnCAB>();
  auto zip = std::make_unique<TUnZIP>();
  TStringList pw;
  pw.Add("fixture");
  zip->SetPasswords(pw);
  return zip;
}

struct TFaultCase {
  const char* name;
  TSource source;
  rtl::FaultPoint point;
  TThrow kind;
  std::vector<int> codes;  // OnError, in order
  // The failed entry's outcome: in its OnEnd (the first that does not
  // pass), or, when it got none, once Extract returned.
  TEntryOutcome outcome;
  bool leaves;  // the exception leaves Extract
};

TEST(RunFaults, EachCaughtKindHasItsOwnOutcome) {
  using P = rtl::FaultPoint;
  using O = TEntryOutcome;
  const TFaultCase cases[] = {
      // A GZIP member's guard ends only the member (so nothing was done).
      {"gzip disk full", kGzip, P::Write, kDiskFull, {25114, 25117, 26999}, O::eoWriteError, false},
      {"gzip write error",
       kGzip,
       P::Write,
       kWriteError,
       {25114, 25117, 26999},
       O::eoWriteError,
       false},
      {"gzip no memory",
       kGzip,
       P::Write,
       kBadAlloc,
       {25153, 25117, 26999},
       O::eoOutOfMemory,
       false},
      {"gzip foreign", kGzip, P::Write, kForeign, {25117, 26999}, O::eoFailed, false},
      // GZIP catches everything at run level too: before the archive is open.
      {"gzip no memory to open", kGzip, P::Open, kBadAlloc, {25153}, O::eoOk, false},
      // An encrypted ZIP entry's guard ends only the entry.
      {"zip crypt no memory",
       kZipCrypt,
       P::Write,
       kBadAlloc,
       {25153, 25117},
       O::eoOutOfMemory,
       false},
      {"zip crypt write error",
       kZipCrypt,
       P::Write,
       kWriteError,
       {25114, 25117},
       O::eoWriteError,
       false},
      // A plain entry's failure ends the run; ZIP lets all but its own
      // errors reach the caller.
      {"zip plain no memory", kZipPlain, P::Write, kBadAlloc, {}, O::eoOutOfMemory, true},
      // A cabinet run ends on a failure; the file being written takes its
      // outcome.
      {"cab damaged block", kCabDamaged, P::Write, kNoFault, {25109}, O::eoDataError, false},
      {"cab no memory", kCab, P::Write, kBadAlloc, {25153}, O::eoOutOfMemory, false},
  };
  TQuietBoxes boxes;
  for (const TFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir out;
    const std::string arc = ArchiveOf(c.source, out);
    std::unique_ptr<TUnBase> u = ExtractorOf(c.source);
    Recorder rec;
    rec.dir = out.path();
    rec.Attach(*u);
    std::vector<TEntryOutcome> failed;
    rec.end = [&](const std::string&, bool Pass) {
      if (!Pass) failed.push_back(u->Outcome());
    };
    u->SetArchiveFile(arc);
    u->SetExtractDir(out.path());
    bool left = false;
    {
      TFaultScope fault(c.point, c.kind);
      try {
        u->Extract();
      } catch (const std::exception&) {
        left = true;
      }
    }
    EXPECT_EQ(left, c.leaves);
    EXPECT_EQ(rec.Codes(), c.codes);
    const TEntryOutcome got = failed.empty() ? u->Outcome() : failed[0];
    EXPECT_STREQ(EntryOutcomeName(got), EntryOutcomeName(c.outcome));
  }
}

}  // namespace
