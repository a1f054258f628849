// Link-aware services on POSIX: lstat, unlink, PATH_MAX.
#include "rtl/LinkSafe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "rtl/Internal.h"

namespace rtl {

namespace detail {
const int kNameTooLongError = ENAMETOOLONG;
}  // namespace detail

// A link is reported as Link even when its target is missing. Any lstat failure gives Missing,
// also a parent folder that may not be searched.
TEntryKind EntryKindNoFollow(const std::string& Path) {
  struct stat st;
  if (::lstat(Path.c_str(), &st) != 0) return TEntryKind::Missing;
  if (S_ISLNK(st.st_mode)) return TEntryKind::Link;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Folder;
  if (S_ISREG(st.st_mode)) return TEntryKind::File;
  return TEntryKind::Other;
}

// Removes the link itself, not what it points to.
bool RemoveLink(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Remove, Path)) return false;
  if (::unlink(Path.c_str()) == 0) return true;
  detail::RecordError(errno);
  return false;
}

// An existing NewName is not replaced: link fails with EEXIST.
bool MakeHardLink(const std::string& Existing, const std::string& NewName) {
  if (detail::Faulted(FaultPoint::Create, NewName)) return false;
  if (::link(Existing.c_str(), NewName.c_str()) == 0) return true;
  detail::RecordError(errno);
  return false;
}

// PATH_MAX counts the closing NUL: 4096 leaves 4095 bytes.
size_t MaxPathLength() { return PATH_MAX - 1; }

}  // namespace rtl
