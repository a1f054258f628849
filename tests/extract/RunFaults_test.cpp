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

enum class TThrow { DiskFull, BadAlloc, WriteError, Foreign };

// Makes the Nth operation at Point fail as Kind says: DiskFull as the
// system fails it (no exception), the others by throwing from inside it.
class TFaultScope {
 public:
  TFaultScope(rtl::FaultPoint Point, int N, TThrow Kind) {
    auto seen = std::make_shared<int>(0);
    old_ = rtl::SetFaultHook([=](rtl::FaultPoint P, const std::string&) {
      if (P != Point || ++*seen != N) return false;
      switch (Kind) {
        case TThrow::DiskFull: return true;
        case TThrow::BadAlloc: throw std::bad_alloc();
        case TThrow::WriteError: throw EWriteError("Stream write error");
        case TThrow::Foreign: throw std::runtime_error("thrown by a handler");
      }
      return false;
    });
  }
  ~TFaultScope() { rtl::SetFaultHook(old_); }

 private:
  rtl::FaultHook old_;
};

// sh_gcab_mszip.cab with the second data block's first deflate block made
// type 3 (its checksum cleared): the folder fails inside LARGE.TXT.
Bytes DamageSecondCabBlock(Bytes B) {
  const size_t first = rtl::GetU32(&B[36]);  // the only folder's first block
  const size_t second = first + 8 + rtl::GetU16(&B[first + 4]);
  std::fill(B.begin() + std::ptrdiff_t(second), B.begin() + std::ptrdiff_t(second) + 4, 0);
  B[second + 8 + 2] |= 0x06;  // after "CK": BTYPE 3
  return B;
}

struct TFaultCase {
  const char* name;
  const char* fixture;
  Bytes (*edit)(Bytes);  // nullptr: the fixture as it is
  rtl::FaultPoint point;
  int nth;  // 0: no fault
  TThrow kind;
  std::vector<int> codes;  // OnError, in order
  const char* endOutcome;  // Outcome() in the first OnEnd; nullptr: no OnEnd
  const char* runOutcome;  // Outcome() once Extract returned
  bool leaves;             // the exception leaves Extract
};

const std::vector<TFaultCase>& Cases() {
  using P = rtl::FaultPoint;
  static const std::vector<TFaultCase> cases = {
      // A GZIP member's guard ends only the member (so nothing was done).
      {"gzip disk full", "gzip/t.txt.gz", nullptr, P::Write, 1, TThrow::DiskFull,
       {25114, 25117, 26999}, "write-error", "write-error", false},
      {"gzip write error", "gzip/t.txt.gz", nullptr, P::Write, 1, TThrow::WriteError,
       {25114, 25117, 26999}, "write-error", "write-error", false},
      {"gzip out of memory", "gzip/t.txt.gz", nullptr, P::Write, 1, TThrow::BadAlloc,
       {25153, 25117, 26999}, "out-of-memory", "out-of-memory", false},
      {"gzip foreign exception", "gzip/t.txt.gz", nullptr, P::Write, 1, TThrow::Foreign,
       {25117, 26999}, "failed", "failed", false},
      // GZIP catches everything at run level too: before the archive is open.
      {"gzip out of memory opening", "gzip/t.txt.gz", nullptr, P::Open, 1, TThrow::BadAlloc,
       {25153}, nullptr, "ok", false},
      // An encrypted ZIP entry's guard ends only the entry.
      {"zip encrypted out of memory", "zip/sh_infozip_encrypted.zip", nullptr, P::Write, 1,
       TThrow::BadAlloc, {25153, 25117}, "out-of-memory", "ok", false},
      {"zip encrypted write error", "zip/sh_infozip_encrypted.zip", nullptr, P::Write, 1,
       TThrow::WriteError, {25114, 25117}, "write-error", "ok", false},
      // A plain ZIP entry's failure ends the run; ZIP lets all but its own
      // errors reach the caller.
      {"zip plain out of memory", "zip/sh_infozip_levels.zip", nullptr, P::Write, 1,
       TThrow::BadAlloc, {}, nullptr, "out-of-memory", true},
      // A cabinet run ends on a failure; the file being written takes its
      // outcome.
      {"cab damaged block", "cab/sh_gcab_mszip.cab", DamageSecondCabBlock, P::Write, 0,
       TThrow::DiskFull, {25109}, "ok", "data-error", false},
      {"cab out of memory", "cab/sh_gcab_mszip.cab", nullptr, P::Write, 1, TThrow::BadAlloc,
       {25153}, nullptr, "out-of-memory", false},
  };
  return cases;
}

std::unique_ptr<TUnBase> ExtractorFor(const std::string& Fixture) {
  if (Fixture.rfind("gzip/", 0) == 0) return std::make_unique<TUnGZIP>();
  if (Fixture.rfind("cab/", 0) == 0) return std::make_unique<TUnCAB>();
  auto zip = std::make_unique<TUnZIP>();
  TStringList pw;
  pw.Add("fixture");
  zip->SetPasswords(pw);
  return zip;
}

TEST(RunFaults, EachCaughtKindHasItsOwnOutcome) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  TQuietBoxes boxes;
  for (const TFaultCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir out;
    std::string arc = vortest::Fixture(c.fixture);
    if (c.edit) {
      Bytes b = c.edit(vortest::ReadBytes(arc));
      arc = out / "damaged.bin";
      vortest::WriteBytes(arc, b.data(), b.size());
    }
    std::unique_ptr<TUnBase> u = ExtractorFor(c.fixture);
    Recorder rec;
    rec.dir = out.path();
    rec.Attach(*u);
    std::vector<std::string> outcomes;
    rec.end = [&](const std::string&, bool) { outcomes.push_back(EntryOutcomeName(u->Outcome())); };
    u->SetArchiveFile(arc);
    u->SetExtractDir(out.path());
    bool left = false;
    {
      std::unique_ptr<TFaultScope> fault;
      if (c.nth) fault = std::make_unique<TFaultScope>(c.point, c.nth, c.kind);
      try {
        u->Extract();
      } catch (const std::exception&) {
        left = true;
      }
    }
    EXPECT_EQ(left, c.leaves);
    EXPECT_EQ(rec.Codes(), c.codes);
    if (c.endOutcome) {
      ASSERT_FALSE(outcomes.empty());
      EXPECT_EQ(outcomes[0], c.endOutcome);
    } else {
      EXPECT_TRUE(outcomes.empty());
    }
    EXPECT_STREQ(EntryOutcomeName(u->Outcome()), c.runOutcome);
  }
}

}  // namespace
