// Fault injection for tests: every file operation of rtl/ asks the hook
// before it acts, and fails as the system would (disk full, access denied)
// when the hook says so. Not thread-safe by design: tests set it around one
// operation on one thread.
#pragma once

#include <functional>
#include <string>

namespace rtl {

// Create also covers new folders and working files; Remove also folders;
// SetAttr and SetTimes are the changes of attributes and file times.
enum class FaultPoint {
  Create,
  Open,
  Write,
  Flush,
  Rename,
  Replace,
  Copy,
  Remove,
  SetSize,
  SetAttr,
  SetTimes
};

// Returns true to make the operation on Path fail. Path is the file the
// operation acts on: the stream's file for Open, Create, Write, Flush and
// SetSize; the old name for Rename; the target for Replace and Copy.
using FaultHook = std::function<bool(FaultPoint Point, const std::string& Path)>;

// Installs Hook (empty: none) and returns the previous one.
FaultHook SetFaultHook(FaultHook Hook);
// True when a hook is set and asks for Point on Path to fail.
bool FaultDue(FaultPoint Point, const std::string& Path);

// Convenience: fail the Nth (1-based) occurrence of Point from now on, and
// only that one; returns the previous hook.
FaultHook FailNth(FaultPoint Point, int N);

}  // namespace rtl
