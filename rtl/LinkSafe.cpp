// The portable part of the link-aware services: folder chains walked one
// level at a time.
#include "rtl/LinkSafe.h"

#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace rtl {

TChainResult FolderChainBelow(const std::string& Root, const std::string& Folder, bool Create,
                              TKnownFolders* Known) {
  if (Folder.size() > MaxPathLength()) return TChainResult::TooLong;
  auto known = [Known](const std::string& P) { return Known && Known->count(P) != 0; };
  if (known(Folder)) return TChainResult::Ok;
  if (Create && Root.size() > 1 && !known(Root)) {
    if (!ForceFolders(Root)) return TChainResult::Failed;
    if (Known) Known->emplace(Root, false);
  }
  // One buffer grows by a component at a time; each step looks at the
  // prefix up to (not including) the delimiter that follows it.
  std::string path = Root.size() <= Folder.size() ? Folder.substr(0, Root.size()) : Folder;
  size_t pos = path.size();
  while (pos < Folder.size()) {
    size_t end = pos;
    while (end < Folder.size() && !IsPathDelimiter(Folder[end])) ++end;
    path.append(Folder, pos, end - pos);
    if (end > pos && !known(path)) {
      switch (EntryKindNoFollow(path)) {
        case TEntryKind::Folder: break;
        case TEntryKind::Link: return TChainResult::Link;
        case TEntryKind::File:
        case TEntryKind::Other: return TChainResult::NotFolder;
        case TEntryKind::Missing:
          if (!Create) return TChainResult::Failed;
          if (CreateFolder(path)) {
            if (Known) Known->emplace(path, true);
            break;
          }
          if (EntryKindNoFollow(path) != TEntryKind::Folder) return TChainResult::Failed;
          break;
      }
      if (Known) Known->emplace(path, false);
    }
    if (end < Folder.size()) path += Folder[end];
    pos = end + 1;
  }
  return TChainResult::Ok;
}

}  // namespace rtl
