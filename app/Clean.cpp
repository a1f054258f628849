// TfrmVor: the clean-up (Clean, scanFile, cercaFile), its backup copy and
// the platform's scan roots.
#include "app/Clean.h"

#include <algorithm>
#include <unordered_map>

#include "app/Main.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "rtl/TreeScan.h"

namespace {

const char kCleanCaption[] = "Vorendo? - Clean";
// Lines end with LF CR, as the start message has always shown them.
const char kStartText[] =
    "Now VOR will scan all your drives, collecting file names, then it will clean\n\r"
    "your database deleting any description not associated with an existing file.\n\r"
    "\n\r"
    "It can require some minutes to finish.\n\r"
    "\n\r"
    "Do you want to save a database backup now ?\n\r"
    "\n\r"
    "Yes - make backup,  No - proceed with clean,  Cancel - abort operation";
const char kBrowseCaption[] = "Backup VOR database";
const char kBrowseTitle[] = "Select a directory to save your VOR database backup.";
// Keys of this length may have been cut: their file cannot be tested.
constexpr size_t kKeyLimit = 255;

// The cast matters where char is signed: a byte such as 0xC3 would be negative there, pass as
// below 0x80 and send a non-ASCII name down the ASCII path.
bool IsAscii(std::string_view S) {
  return std::all_of(S.begin(), S.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

#ifndef _WIN32
// Whether the block device Device (a /dev path) is removable, its
// partition's disk asked when it is a partition.
bool BlockDeviceRemovable(const std::string& Device) {
  // A source outside /dev, such as "tmpfs", has no disk to ask and counts as not removable.
  if (Device.compare(0, 5, "/dev/") != 0) return false;
  const std::string name = rtl::ExtractFileName(Device);
  // Only a first byte of "1" means yes; a flag file that is absent or cannot be read means no, so
  // a disk in doubt stays among the scan roots.
  auto flag = [](const std::string& Path) {
    if (!rtl::FileExists(Path)) return false;
    try {
      TFileStream f(Path, fmOpenRead);
      char c = 0;
      return f.Read(&c, 1) == 1 && c == '1';
    } catch (const std::exception&) {
      return false;
    }
  };
  // A partition carries no removable flag of its own. The entry for sdb1 is a link into the folder
  // of its disk, so "/../removable", resolved through that link, reads the flag of sdb.
  const std::string cls = "/sys/class/block/" + name;
  if (flag(cls + "/removable")) return true;
  return rtl::FileExists(cls + "/partition") && flag(cls + "/../removable");
}

// Reads until nothing more comes instead of asking for the size, because files under /proc report
// a length of 0. A failure yields what was read so far, at worst an empty string and so an empty
// mounts table.
std::string ReadProcFile(const std::string& Path) {
  std::string s;
  try {
    TFileStream f(Path, fmOpenRead);
    char buf[65536];
    int64_t n;
    while ((n = f.Read(buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  } catch (const std::exception&) {
  }
  return s;
}

// A mounts-table field with its octal escapes (\040 for a blank) undone.
std::string Unescape(std::string_view F) {
  std::string s;
  for (size_t i = 0; i < F.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \040 gives 0*64 + 4*8 + 0 = 32, a
    // blank. A backslash without three such digits after it is copied as it stands.
    if (F[i] == '\\' && i + 3 < F.size()) {
      const char a = F[i + 1], b = F[i + 2], c = F[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        s += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    s += F[i];
  }
  return s;
}

struct TMount {
  std::string Device, Point, Type;
};

// Takes the first three blank-separated fields of each line and drops lines with fewer. The split
// comes before the unescaping, so a blank inside a mount point, still written \040, does not cut
// the field in two.
std::vector<TMount> ParseMounts(std::string_view Table) {
  std::vector<TMount> out;
  size_t at = 0;
  while (at < Table.size()) {
    size_t end = Table.find('\n', at);
    if (end == std::string_view::npos) end = Table.size();
    std::string_view line = Table.substr(at, end - at);
    at = end + 1;
    std::string_view f[3];
    size_t p = 0;
    int n = 0;
    for (; n < 3 && p < line.size(); ++n) {
      size_t q = line.find(' ', p);
      if (q == std::string_view::npos) q = line.size();
      f[n] = line.substr(p, q - p);
      p = q + 1;
    }
    if (n == 3) out.push_back({Unescape(f[0]), Unescape(f[1]), std::string(f[2])});
  }
  return out;
}

// Top must end at a delimiter or at the end of Path: "/media" covers "/media/usb" but not
// "/mediacenter". Pass Top without a trailing slash.
bool Under(const std::string& Path, const char* Top) {
  const size_t n = std::char_traits<char>::length(Top);
  return Path.compare(0, n, Top) == 0 && (Path.size() == n || Path[n] == '/');
}

// File systems that hold no user files or live on another machine.
bool PseudoOrNetwork(const std::string& Type) {
  static const char* const kTypes[] = {
      "proc",      "sysfs",     "devtmpfs",    "devpts",     "cgroup",     "cgroup2", "pstore",
      "bpf",       "tracefs",   "debugfs",     "securityfs", "configfs",   "fusectl", "mqueue",
      "hugetlbfs", "autofs",    "binfmt_misc", "efivarfs",   "rpc_pipefs", "nsfs",    "selinuxfs",
      "nfs",       "nfs4",      "cifs",        "smb3",       "smbfs",      "ncpfs",   "afs",
      "ceph",      "glusterfs", "9p",          "davfs",      "lustre",     "gpfs",    "ocfs2"};
  for (const char* t : kTypes)
    if (Type == t) return true;
  // User-space file systems are network or virtual ones, but for the
  // block-device kind (NTFS and the like).
  return Type.compare(0, 5, "fuse.") == 0;
}

// Parsed once and kept, as VolumeOf walks it for each path it is given. No mount is filtered out
// here: VolumeOf needs the network and removable ones too, to tell their files from those of the
// volume around them.
const std::vector<TMount>& Mounts() {
  static const std::vector<TMount> mounts = ParseMounts(ReadProcFile("/proc/self/mounts"));
  return mounts;
}
#endif

// The mount point (POSIX) or drive root (Windows) that holds Path.
std::string VolumeOf(const std::string& Path) {
#ifdef _WIN32
  if (Path.size() >= 2 && Path[1] == ':') return rtl::AnsiUpperCase(Path.substr(0, 1)) + ":\\";
  return "";
#else
  // The longest matching mount point wins: with "/" and "/home" mounted, "/home/a.txt" matches
  // both and gets "/home/". Adding "/" to Path lets the mount point itself match. The result is
  // empty when nothing matches.
  std::string best;
  for (const TMount& m : Mounts()) {
    const std::string root = rtl::IncludeTrailingPathDelimiter(m.Point);
    if ((Path.compare(0, root.size(), root) == 0 || Path + "/" == root) &&
        root.size() > best.size())
      best = root;
  }
  return best;
#endif
}

}  // namespace

// --- Names and keys -------------------------------------------------------------

std::string_view TNameSet::FoldInto(std::string_view Name, char (&Buffer)[512], std::string& Wide) {
  // ASCII names of up to 512 bytes are folded in Buffer without an allocation; the others go
  // through Wide. The view returned points into one of the two, so both must outlive it.
  if (Name.size() > sizeof Buffer || !IsAscii(Name)) {
    Wide = IsAscii(Name) ? std::string(Name) : rtl::AnsiLowerCase(Name);
    if (IsAscii(Wide))
      for (char& c : Wide)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return Wide;
  }
  for (size_t i = 0; i < Name.size(); ++i) {
    const char c = Name[i];
    Buffer[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  return std::string_view(Buffer, Name.size());
}

std::string TNameSet::Fold(std::string_view Name) {
  char buf[512];
  std::string wide;
  return std::string(FoldInto(Name, buf, wide));
}

// The last step mixes upper bits into the lower ones, which choose the slot. Add, Contains and
// Grow must all use this same hash, or stored names are no longer found.
uint64_t TNameSet::Hash(std::string_view Folded) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (char c : Folded) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

// Linear probing that ends at the name or at the first empty slot. It needs a table whose size is
// a power of two and that has a free slot, which Add ensures by growing first. Comparing tags
// spares reading the arena for names whose upper hash bits differ.
size_t TNameSet::Find(std::string_view Folded, uint64_t H) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = uint32_t(H >> 32);
  for (size_t i = size_t(H) & mask;; i = (i + 1) & mask) {
    const uint32_t s = slots_[i];
    if (s == 0) return i;
    if (tags_[i] != tag) continue;
    const char* p = arena_.data() + (s - 1);
    const size_t n = static_cast<unsigned char>(p[0]) | size_t(static_cast<unsigned char>(p[1]))
                                                            << 8;
    if (n == Folded.size() && std::string_view(p + 2, n) == Folded) return i;
  }
}

// Doubling from 1024 keeps the size a power of two, as the mask needs. Names stay where they are
// in the arena; only slots and tags are rebuilt. The hash is computed again because a tag holds
// just its upper half, and stored names are distinct, so the first free slot will do.
void TNameSet::Grow() {
  const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(size, 0);
  tags_.assign(size, 0);
  for (uint32_t s : old) {
    if (s == 0) continue;
    const char* p = arena_.data() + (s - 1);
    const size_t n = static_cast<unsigned char>(p[0]) | size_t(static_cast<unsigned char>(p[1]))
                                                            << 8;
    const uint64_t h = Hash(std::string_view(p + 2, n));
    size_t i = size_t(h) & (size - 1);
    while (slots_[i] != 0) i = (i + 1) & (size - 1);
    slots_[i] = s;
    tags_[i] = uint32_t(h >> 32);
  }
}

void TNameSet::Add(std::string_view Name) {
  char buf[512];
  std::string wide;
  const std::string_view folded = FoldInto(Name, buf, wide);
  if (folded.size() > 0xFFFF) return;  // no file system names a file so
  // Keeps the table at most three quarters full: the 769th name gives 769*4 = 3076 > 1024*3 = 3072
  // and doubles it. This must come before Find, since growing moves the slots and the first Add
  // has no table yet.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const uint64_t h = Hash(folded);
  const size_t i = Find(folded, h);
  if (slots_[i] != 0) return;
  slots_[i] = uint32_t(arena_.size() + 1);
  tags_[i] = uint32_t(h >> 32);
  // The length goes in two bytes, low byte first, as Find and Grow read it: 300 is stored as 0x2C,
  // 0x01. That is why longer names than 0xFFFF are turned away above.
  arena_ += char(folded.size() & 0xFF);
  arena_ += char(folded.size() >> 8);
  arena_.append(folded);
  ++count_;
}

bool TNameSet::Contains(std::string_view Name) const {
  // Find cannot probe a table without slots, the state before the first Add and after Clear.
  if (slots_.empty()) return false;
  char buf[512];
  std::string wide;
  const std::string_view folded = FoldInto(Name, buf, wide);
  return slots_[Find(folded, Hash(folded))] != 0;
}

// Swapping with empty temporaries gives the memory back, which clear() need not do.
void TNameSet::Clear() {
  std::vector<uint32_t>().swap(slots_);
  std::vector<uint32_t>().swap(tags_);
  std::string().swap(arena_);
  count_ = 0;
}

bool KeyHasDrive(std::string_view Key) {
  if (rtl::kWindows) return Key.size() >= 2 && Key[1] == ':';
  return !Key.empty() && Key[0] == '/';
}

bool KeyIsBareName(std::string_view Key) {
  if (Key.empty()) return false;
  return std::none_of(Key.begin(), Key.end(), [](char c) {
    return rtl::IsPathDelimiter(c) || (rtl::kWindows && c == ':');
  });
}

bool PathUnder(std::string_view Path, std::string_view Root) {
  if (Root.empty()) return false;
  std::string_view bare = Root;
  if (rtl::IsPathDelimiter(bare.back())) bare.remove_suffix(1);
  if (Path.size() < bare.size()) return false;
  const std::string_view head = Path.substr(0, bare.size());
  const bool same = rtl::kWindows ? rtl::AnsiSameText(head, bare) : head == bare;
  if (!same) return false;
  // The match must end at a delimiter, so "/data/" does not hold "/database/x", while "/data"
  // itself counts as under it. For the root "/" nothing is left to compare and any path passes.
  return Path.size() == bare.size() || rtl::IsPathDelimiter(Path[bare.size()]) || bare.empty();
}

std::vector<std::string> LocalMountPoints(std::string_view MountsTable,
                                          bool (*Removable)(const std::string& Device)) {
  std::vector<std::string> out;
#ifndef _WIN32
  for (const TMount& m : ParseMounts(MountsTable)) {
    if (m.Point.empty() || m.Point[0] != '/') continue;
    if (Under(m.Point, "/proc") || Under(m.Point, "/sys") || Under(m.Point, "/dev")) continue;
    if (Under(m.Point, "/media") || Under(m.Point, "/run/media")) continue;
    if (PseudoOrNetwork(m.Type)) continue;
    // Removable may be null, which leaves this test out.
    if (Removable && Removable(m.Device)) continue;
    const std::string root = rtl::IncludeTrailingPathDelimiter(m.Point);
    // A mount point listed twice, as when one file system is mounted over another, would otherwise
    // be scanned twice.
    if (std::find(out.begin(), out.end(), root) == out.end()) out.push_back(root);
  }
#else
  (void)MountsTable;
  (void)Removable;
#endif
  return out;
}

std::vector<std::string> DefaultScanRoots() {
#ifdef _WIN32
  std::vector<std::string> out;
  for (const std::string& d : rtl::FixedDrives()) {
    const char letter = rtl::AnsiUpperCase(d.substr(0, 1))[0];
    // A negative DiskFree marks a drive that cannot be read; scanning it would find no names.
    if (letter < 'C' || letter > 'Z' || rtl::DiskFree(d) < 0) continue;
    out.push_back(d);
  }
  return out;
#else
  return LocalMountPoints(ReadProcFile("/proc/self/mounts"), BlockDeviceRemovable);
#endif
}

// --- The scan -----------------------------------------------------------------------

void TfrmVor::scanFile() {
  // The root list must be complete before the first cercaFile, which looks through it for folders
  // to skip. PlanClean later relies on both ScanNames and scanRoots_, so it has to run after this.
  ScanNames.Clear();
  if (FileNames) FileNames->Clear();
  LastClean.FilesScanned = 0;
  scanRoots_.clear();
  for (const std::string& r : CleanRoots.empty() ? DefaultScanRoots() : CleanRoots)
    scanRoots_.push_back(rtl::IncludeTrailingPathDelimiter(r));
  for (const std::string& r : scanRoots_) cercaFile(rtl::ExcludeTrailingPathDelimiter(r));
  LastClean.DistinctNames = ScanNames.Distinct();
}

void TfrmVor::cercaFile(const std::string& Dir) {
  // The other roots are scanned on their own: never twice from above.
  std::vector<std::string> prune;
  for (const std::string& r : scanRoots_) {
    const std::string bare = rtl::ExcludeTrailingPathDelimiter(r);
    // With the roots "/data/" and "/data/x/", the scan of "/data" skips "/data/x", which gets its
    // own call. Dir comes without its trailing delimiter, hence the comparison of bare forms.
    if (bare != Dir && PathUnder(bare, rtl::IncludeTrailingPathDelimiter(Dir)))
      prune.push_back(bare);
  }
  rtl::TTreeScanStats stats;
  int64_t& files = LastClean.FilesScanned;
  rtl::ScanTree(
      Dir,
      [&](std::string_view Name) {
        ScanNames.Add(Name);
        // The counter refers to LastClean, so it runs on across the roots; progress is reported
        // once in 4096 names.
        if ((++files & 4095) == 0 && OnScanProgress) OnScanProgress(files);
      },
      stats, prune);
}

// --- The pass ---------------------------------------------------------------------

TCleanPlan TfrmVor::PlanClean() {
  // Only reads the database and gathers the changes, so the walk from FirstItem to NextItem runs
  // over unchanged items. Clean applies the plan afterwards.
  TCleanPlan plan;
  if (!kvx_->Active() || kvx_->Count() == 0) return plan;
  const bool explicitRoots = !CleanRoots.empty();
  auto underRoot = [&](const std::string& K) {
    for (const std::string& r : scanRoots_)
      if (PathUnder(K, r)) return true;
    return false;
  };
  // Only keys under the roots named may go when roots were named.
  auto deletable = [&](const std::string& K) { return !explicitRoots || underRoot(K); };
  // A key's file can be tested when the scan covered the volume it is on.
  auto testable = [&](const std::string& K) {
    // The volumes must agree as well as the paths: with the root "/" and a share mounted on
    // "/mnt/nas", the key "/mnt/nas/a.txt" lies under the root, but its volume is "/mnt/nas/",
    // which was not scanned. Its absence proves nothing, so it is kept.
    if (K.size() >= kKeyLimit) return false;
    const std::string volume = VolumeOf(K);
    for (const std::string& r : scanRoots_)
      if (PathUnder(K, r) && VolumeOf(r) == volume) return true;
    return false;
  };
  // The name records as this pass leaves them, by the database's key order.
  const bool ignoreCase = !kvx_->CaseSensitive();
  // Holds the records planned so far, since the database still has the old ones. Without it, a
  // later key with the same name would be judged by a record about to be replaced.
  std::unordered_map<std::string, std::string> records;
  auto record = [&](const std::string& N, std::string& Value) {
    auto it = records.find(rtl::CollateSortKey(N, ignoreCase));
    if (it != records.end()) {
      Value = it->second;
      return true;
    }
    if (!kvx_->AdminExists(N)) return false;
    Value = kvx_->AdminGetString(N);
    return true;
  };
  // Keys are not checked for presence or repeats here: each full key may propose its bare name.
  // Clean skips those it does not find.
  auto drop = [&](const std::string& K) { plan.Deletions.push_back(K); };

  kvx_->FirstItem();
  while (!kvx_->Eof()) {
    const std::string K = kvx_->CurrentKey();
    if (KeyHasDrive(K)) {
      const std::string N = rtl::ExtractFileName(K);
      // A bare-name item of the same name is superseded by this one (with
      // roots named, only by one under them).
      if (!N.empty() && deletable(K)) drop(N);
      std::string current;
      if (kvx_->ItemSize() == 0) {
        if (deletable(K)) drop(K);
      } else if (rtl::FileExists(K)) {
        // The record is pointed at a file that exists. If "/a/x.txt" and "/b/x.txt" both do, the
        // one later in key order ends up in the record.
        if (!N.empty() && (!record(N, current) || current != K)) {
          plan.NameRecords.push_back({N, K});
          records[rtl::CollateSortKey(N, ignoreCase)] = K;
        }
      } else if (rtl::DirectoryExists(K)) {
        // A folder that exists keeps its description and its records.
      } else if (!testable(K)) {
        // This test must precede the look-up in ScanNames, where a file on an unscanned volume
        // would look deleted.
        ++plan.Untested;
      } else if (!ScanNames.Contains(N)) {
        // No scanned file bears the name any more. If one does and the record still names K or is
        // missing, the item stays: the file may have been moved, and ReadDescription can still
        // reach the text through the name record.
        drop(K);
      } else if (record(N, current) && current != K) {
        drop(K);  // the description has a newer home
      }
    } else if (KeyIsBareName(K) && kvx_->AdminExists(K)) {
      // A described file bears this name; with roots named, one under them.
      if (!explicitRoots || deletable(kvx_->AdminGetString(K))) drop(K);
    }
    kvx_->NextItem();
  }
  return plan;
}

// --- The command --------------------------------------------------------------------

bool TfrmVor::BackupDatabase() {
  std::string folder;
  // A false result, here as for a failed copy, makes Clean stop before it scans or deletes
  // anything.
  if (!view_.BrowseFolder(kBrowseCaption, kBrowseTitle, folder)) return false;
  if (folder.empty()) {
    view_.MessageDlg("Error", "Invalid folder.", TMsgIcon::Error, mbCancel);
    return false;
  }
  const std::string dest =
      rtl::IncludeTrailingPathDelimiter(folder) + rtl::ExtractFileName(DatabaseFile);
  // A new file beside the target, renamed over it once complete: a failed
  // copy never leaves a half-written backup in place of an older one.
  const std::string work = rtl::MakeWorkFile("VOR", rtl::IncludeTrailingPathDelimiter(folder));
  // The steps stop at the first failure, so the older backup is replaced only after a complete
  // copy.
  const bool ok =
      !work.empty() && rtl::CopyFileTo(DatabaseFile, work, false) && rtl::ReplaceFile(work, dest);
  if (!ok) {
    if (!work.empty()) rtl::RemoveFile(work);
    view_.MessageDlg("Error", "VOR database backup failed.", TMsgIcon::Error, mbCancel);
  }
  return ok;
}

void TfrmVor::Clean() {
  if (HeldBack()) return;
  Guard([&] {
    if (!kvx_->Active() || kvx_->Count() == 0) {
      view_.Information(kCleanCaption, "Empty Database");
      return;
    }
    if (!dbWritable_) throw EKVXError(kvx::KVXMessage(kvx::msgReadOnly, DatabaseFile));
    // Reset before the question is asked, so that a cancelled run leaves Ran false and all figures
    // at 0.
    LastClean = TCleanStats();
    const bool keep = KeepOpen;
    KeepOpen = true;
    // Runs on cancel, on an exception and on success alike. The scanned names are needed only up
    // to the plan, and KeepOpen returns to the value it had on entry.
    auto restore = [&] {
      ScanNames.Clear();
      view_.SetBusyCursor(false);
      KeepOpen = keep;
    };
    try {
      const TMsgResult answer =
          view_.MessageDlg("Confirm", kStartText, TMsgIcon::Question, mbYes | mbNo | mbCancel);
      if (answer == TMsgResult::Cancel || (answer == TMsgResult::Yes && !BackupDatabase())) {
        restore();
        return;
      }
      view_.SetBusyCursor(true);
      scanFile();
      const int before = kvx_->Count();
      const TCleanPlan plan = PlanClean();
      {
        // The inner block ends this call before Pack starts its own.
        TDatabaseCall call(*this);
        for (const auto& [name, key] : plan.NameRecords) kvx_->AdminSetString(name, key);
        for (const std::string& k : plan.Deletions) {
          // Passes over names proposed without an item and keys listed twice. FindKey also makes
          // the item current for DeleteItem, which takes no key.
          if (kvx_->Count() == 0 || !kvx_->FindKey(k)) continue;
          try {
            kvx_->DeleteItem();
          } catch (const EKVXNoData&) {
            // The pass emptied the database: the pack and the end still run.
          }
          // Reached after EKVXNoData too, because the last item is already gone when that is
          // raised.
          ++LastClean.Deleted;
        }
      }
      // Counts the settings made: a name whose record moved twice in the plan counts twice.
      LastClean.NameRecordsUpdated = int(plan.NameRecords.size());
      LastClean.Kept = before - LastClean.Deleted;
      LastClean.Ran = true;
      Pack();
    } catch (...) {
      restore();
      throw;
    }
    restore();
    // restore has just put the old value back; the closing message needs the flag once more.
    KeepOpen = true;
    view_.BringToFront();
    view_.Beep();
    view_.MessageDlg("Information", "Clean executed.", TMsgIcon::Information, mbOK);
    KeepOpen = keep;
  });
}
