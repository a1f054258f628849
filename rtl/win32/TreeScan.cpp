/*
 * Walks a folder tree with an explicit stack instead of recursion, passing the bare name of each
 * entry that is not a folder to a callback and adding to the caller's counters. FindFirst opens a
 * folder's listing; ScanTree reads it to its end, pushes the subfolders to visit later and closes
 * the handle before it takes the next folder. The result tells only whether the root could be
 * listed; folders that fail further down are counted in Stats.
 */
#include "rtl/TreeScan.h"

#include <unordered_set>

#include "rtl/win32/Win.h"

namespace rtl {

namespace {

HANDLE FindFirst(const std::string& Pattern, WIN32_FIND_DATAA& Data) {
  // The basic information with large fetches lists a folder fastest; a
  // system without them takes the standard call.
  HANDLE h = ::FindFirstFileExA(Pattern.c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER)
    h = ::FindFirstFileA(Pattern.c_str(), &Data);
  return h;
}

}  // namespace

bool ScanTree(const std::string& Root, const std::function<void(std::string_view Name)>& OnFile,
              TTreeScanStats& Stats, const std::vector<std::string>& Prune) {
  std::string root = Root;
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  std::vector<std::string> pending{root};
  const std::unordered_set<std::string> pruned(Prune.begin(), Prune.end());
  bool first = true, rootListed = false;
  while (!pending.empty()) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    // The match is exact, letter case included, against the path as built here: the root without
    // trailing separators, then a backslash and each stored name. The root itself is exempt.
    if (!first && !Prune.empty() && pruned.count(path) != 0) continue;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirst(path + "\\*", d);
    if (h == INVALID_HANDLE_VALUE) {
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) ++Stats.Unreadable;
      first = false;
      continue;
    }
    if (first) rootListed = true;
    first = false;
    ++Stats.Folders;
    do {
      const char* n = d.cFileName;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Junctions, folder links and mounted folders are not entered.
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          pending.push_back(path + "\\" + n);
      } else {
        ++Stats.Files;
        // The view points into d, which the next FindNextFileA overwrites, so a callback that
        // keeps the name must copy it.
        OnFile(std::string_view(n));
      }
    } while (::FindNextFileA(h, &d));
    ::FindClose(h);
  }
  return rootListed;
}

}  // namespace rtl
