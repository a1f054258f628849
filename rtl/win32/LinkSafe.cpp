// Link-aware services on Windows: reparse points (symbolic links and
// junctions) seen through the entry's attributes, MAX_PATH of the ANSI calls.
#include "rtl/LinkSafe.h"

#include "rtl/win32/Win.h"
#include "rtl/Internal.h"

namespace rtl {

namespace detail {
const int kNameTooLongError = ERROR_FILENAME_EXCED_RANGE;
}  // namespace detail

TEntryKind EntryKindNoFollow(const std::string& Path) {
  DWORD a = ::GetFileAttributesA(Path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return TEntryKind::Missing;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return TEntryKind::Link;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return TEntryKind::Folder;
  if (a & FILE_ATTRIBUTE_DEVICE) return TEntryKind::Other;
  return TEntryKind::File;
}

bool RemoveLink(const std::string& Path) {
  if (detail::Faulted(FaultPoint::Remove, Path)) return false;
  DWORD a = ::GetFileAttributesA(Path.c_str());
  // A link to a folder (or a junction) is itself a folder entry; removing
  // it removes the link and leaves its target.
  BOOL ok = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)
                ? ::RemoveDirectoryA(Path.c_str())
                : ::DeleteFileA(Path.c_str());
  if (ok) return true;
  detail::RecordError(int(::GetLastError()));
  return false;
}

bool MakeHardLink(const std::string& Existing, const std::string& NewName) {
  if (detail::Faulted(FaultPoint::Create, NewName)) return false;
  if (::CreateHardLinkA(NewName.c_str(), Existing.c_str(), nullptr)) return true;
  detail::RecordError(int(::GetLastError()));
  return false;
}

size_t MaxPathLength() { return MAX_PATH - 1; }

}  // namespace rtl
