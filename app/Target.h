// The target of a run: argument 1 resolved to the full key and name key
// under which its description is kept.
//
// The full key is the folder part of the argument exactly as written (up
// to and including its last delimiter) followed by the entry's name as the
// file system stores it (long name, stored letter case); a path that names
// no entry stays as written and counts as a file. The name key is the file
// name part for a file, the whole full key for a folder; a path without a
// file name part (a root, an empty argument) is a folder.
//
// The lookup is exact: a "*" or "?" in the argument (what a conversion to
// single-byte text makes of characters outside the code page) never
// selects another entry whose description would then be shown and
// overwritten.
#pragma once

#include <string>

struct TTarget {
  std::string Path;  // TargetPath, the full key
  std::string Name;  // TargetName, the name key
  bool IsFolder = false;
};

TTarget ResolveTarget(const std::string& Argument);

// Convenience for front ends that keep the three values apart.
inline void ResolveTargetPath(const std::string& Arg, std::string& TargetPath,
                              std::string& TargetName, bool& IsFolder) {
  TTarget t = ResolveTarget(Arg);
  TargetPath = t.Path;
  TargetName = t.Name;
  IsFolder = t.IsFolder;
}
