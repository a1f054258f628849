/*
 * Keeps one hook for the whole process and asks it whether an operation should fail; when it says
 * yes, Faulted records a matching error code for the caller.
 */
#include "rtl/Fault.h"

#include <memory>
#include <utility>

#include "rtl/Internal.h"

namespace rtl {

static FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

FaultHook SetFaultHook(FaultHook NewHook) {
  FaultHook old = std::move(Hook());
  Hook() = std::move(NewHook);
  return old;
}

bool FaultDue(FaultPoint Point, const std::string& Path) {
  const FaultHook& h = Hook();
  return h && h(Point, Path);
}

FaultHook FailNth(FaultPoint Point, int N) {
  // The count is shared because a std::function may be copied, and each copy must advance the same
  // counter.
  auto seen = std::make_shared<int>(0);
  return SetFaultHook(
      [Point, N, seen](FaultPoint P, const std::string&) { return P == Point && ++*seen == N; });
}

namespace detail {

int FaultErrorCode(FaultPoint Point) {
  switch (Point) {
    case FaultPoint::Create:
    case FaultPoint::Write:
    case FaultPoint::Flush:
    case FaultPoint::Copy:
    case FaultPoint::SetSize: return kDiskFullError;
    default: return kAccessDeniedError;
  }
}

bool Faulted(FaultPoint Point, const std::string& Path) {
  if (!FaultDue(Point, Path)) return false;
  // Recorded only on an injected failure, so a passing check leaves the last error alone.
  RecordError(FaultErrorCode(Point));
  return true;
}

}  // namespace detail
}  // namespace rtl
