// What the ZIP and GZIP extraction targets share: a message sink that
// swallows the entry decoders' boxes, a bound on the output an input may
// make, and the check that nothing escaped the output folder.
#pragma once

#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Shell.h"

class TFuzzQuiet : public rtl::TMessageSink {
  void Information(const std::string&, const std::string&) override {}
  void Error(const std::string&, const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
};

// For one input: no boxes, and output writes refused after MaxWrites pieces
// (an archive may point many entries at the same packed data).
class TFuzzRunGuard {
 public:
  explicit TFuzzRunGuard(int MaxWrites) {
    static TFuzzQuiet quiet;
    rtl::SetMessageSink(&quiet);
    old_ = rtl::SetFaultHook([this, MaxWrites](rtl::FaultPoint P, const std::string&) {
      return P == rtl::FaultPoint::Write && ++writes_ > MaxWrites;
    });
  }
  ~TFuzzRunGuard() {
    rtl::SetFaultHook(old_);
    rtl::SetMessageSink(nullptr);
  }

 private:
  int writes_ = 0;
  rtl::FaultHook old_;
};

// Beside the archive only the output folder may exist: a stored name that
// led out of it would have left something there.
inline void CheckNothingEscaped(const TFuzzScratch& S, const char* Archive) {
  std::string base = rtl::ExtractFilePath(S.Path(Archive));
  rtl::ForEachEntry(base + "*", [Archive](const rtl::TSearchRec& r) {
    if (r.Name != Archive && r.Name != "out") std::abort();
    return true;
  });
}
