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
#include <vector>

// File names compared without regard to letter case, by a folded copy in an
// open-addressing hash set: each distinct name is kept once, in one arena,
// so memory grows with the distinct names and a look-up costs one hash.
class TNameSet {
 public:
  void Add(std::string_view Name);
  bool Contains(std::string_view Name) const;
  size_t Distinct() const { return count_; }
  void Clear();

  // The folded form two names share when they differ only in letter case.
  static std::string Fold(std::string_view Name);

 private:
  // Folds Name into Buffer (or a new string for non-ASCII names).
  static std::string_view FoldInto(std::string_view Name, char (&Buffer)[512], std::string& Wide);
  static uint64_t Hash(std::string_view Folded);
  // The slot holding Folded, or the empty slot where it would go.
  size_t Find(std::string_view Folded, uint64_t H) const;
  void Grow();

  // Slot: 0 empty, else 1 + the offset in arena_ of a length-prefixed name.
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> tags_;  // the upper hash bits of each slot's name
  std::string arena_;
  size_t count_ = 0;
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
