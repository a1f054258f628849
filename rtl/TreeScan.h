// The names of every file in a folder tree, read as fast as the platform
// lists folders: one listing per folder, no look-up per file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

struct TTreeScanStats {
  int64_t Files = 0;       // names reported
  int64_t Folders = 0;     // folders listed
  int64_t Unreadable = 0;  // folders that could not be opened or listed
};

// Calls OnFile with the bare name of every entry under Root that is not a
// folder (hidden and system entries included), in Root and, recursively,
// in its subfolders. Never entered: links to folders, junctions and other
// reparse points (a link's own name is reported as a file's when it is no
// folder), folders of another file system than Root's (POSIX), and the
// folders named in Prune (full paths without a trailing delimiter). An
// unreadable folder is counted and skipped. Root: a folder, with or
// without its trailing delimiter. Returns false when Root itself cannot
// be listed.
bool ScanTree(const std::string& Root, const std::function<void(std::string_view Name)>& OnFile,
              TTreeScanStats& Stats, const std::vector<std::string>& Prune = {});

}  // namespace rtl
