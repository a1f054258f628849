// The clean-up's building blocks: the scan roots of this platform, the set
// of file names the scan collects, and the plan one pass over the database
// makes (TfrmVor::Clean in app/Clean.cpp applies it; vorcli clean --dry-run
// prints it).
//
// Keys with a drive letter. On Windows a key "with a drive letter" is one
// whose second character is ':'; on POSIX it is an absolute path. Any other
// key without a delimiter is a bare name; keys with a delimiter but no
// drive (network paths, relative paths) cannot be tested and are kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// File names compared without regard to letter case, by a folded copy in a
// hash set: memory grows with the number of distinct names, a lookup takes
// constant time.
class TNameSet {
 public:
  void Add(std::string_view Name);
  bool Contains(std::string_view Name) const;
  size_t Distinct() const { return names_.size(); }
  void Clear() { names_.clear(); }

  // The folded form two names share when they differ only in letter case.
  static std::string Fold(std::string_view Name);

 private:
  std::unordered_set<std::string> names_;
};

// The default scan roots, with their trailing delimiter. Windows: the fixed
// drives C: to Z: whose free space can be read. POSIX: the mount points of
// local file systems from /proc/self/mounts, less /proc, /sys, /dev and
// everything under them, pseudo, network and removable file systems.
std::vector<std::string> DefaultScanRoots();

// The POSIX rule over the lines of a mounts table (for tests): the mount
// points it keeps, in table order, without duplicates. Removable(Device)
// says whether a block device is removable.
std::vector<std::string> LocalMountPoints(std::string_view MountsTable,
                                          bool (*Removable)(const std::string& Device));

// Whether Key has a drive letter in the sense above.
bool KeyHasDrive(std::string_view Key);
// Whether Key is a bare name (no delimiter, no drive).
bool KeyIsBareName(std::string_view Key);
// Whether Path lies under Root (Root with its trailing delimiter), letter
// case ignored on Windows.
bool PathUnder(std::string_view Path, std::string_view Root);

// What one pass decides.
struct TCleanPlan {
  std::vector<std::string> Deletions;  // keys, in the order they are deleted
  // Name records to set: {name key, full key}, in order.
  std::vector<std::pair<std::string, std::string>> NameRecords;
  int Kept = 0;      // data items kept
  int Untested = 0;  // of those, kept because they could not be tested
};

// The figures of the last clean-up run.
struct TCleanStats {
  int64_t FilesScanned = 0;
  size_t DistinctNames = 0;
  int Kept = 0;
  int Deleted = 0;
  int NameRecordsUpdated = 0;
  bool Ran = false;  // the pass ran (not cancelled, no backup failure)
};
