// Helpers shared by the rtl/ implementation files only; nothing outside
// rtl/ includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Fault.h"

class TFileStream;

namespace rtl::detail {

// Records Message as the reason of the last failure on this thread.
void SetLastErrorMessage(std::string Message);
// Records the system's error Code (errno / GetLastError) as the last failure:
// the code is stored where the platform keeps it and its text becomes the
// last error message.
void RecordError(int Code);
// The platform's current error code (errno / GetLastError).
int CurrentErrorCode();

// The platform's codes for "disk full" and "access denied".
extern const int kDiskFullError;
extern const int kAccessDeniedError;
// The platform's code for "the name is too long".
extern const int kNameTooLongError;
// The code the system reports when Point fails as a test asks: "disk full"
// for operations that write, "access denied" for the others.
int FaultErrorCode(FaultPoint Point);
// When the fault hook asks Point on Path to fail, records the error the
// system would give and returns true.
bool Faulted(FaultPoint Point, const std::string& Path);

// Windows-style name matching for POSIX lookups: '*' any run, '?' any one
// character, letter case ignored (Name and Pattern already folded).
// A pattern ending in ".*" also matches a name without extension, and one
// ending in "." matches only names without a dot.
bool WildcardMatchFolded(std::string_view Name, std::string_view Pattern);

// Creates Path exclusively (empty file). Returns 0, or the system's error
// code (the "exists" code when the name is taken).
int CreateNewFile(const std::string& Path);
// The platform half of TFileLock. OpenLockFile opens or creates Path for
// locking (an existing one read-only when it cannot be written); NoFile when
// it is missing and cannot be created. TryLockFile: 1 locked, 0 held by
// another, -1 failed (error recorded). CloseLockFile releases and closes.
enum class TLockOpen { Opened, NoFile, Failed };
TLockOpen OpenLockFile(const std::string& Path, intptr_t& Handle);
int TryLockFile(intptr_t Handle);
void CloseLockFile(intptr_t Handle);

// True when Code means "the name is already taken".
bool IsExistsError(int Code);

// Throws EFCreateError (Create) or EFOpenError for FileName with the last
// error message as the reason.
[[noreturn]] void ThrowOpenError(const std::string& FileName, bool Create);

// TFileStream::CopyRangeTo through a 512 KiB buffer of ReadAt / WriteAt:
// the way every platform can take.
int64_t CopyRangeBuffered(TFileStream& Source, int64_t Offset, TFileStream& Target,
                          int64_t TargetOffset, int64_t Count);

}  // namespace rtl::detail
