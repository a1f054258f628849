// The portable part of the file-system services: the last-error text,
// lookups and folders built on the platform's primitives, working files.
#include "rtl/FileSys.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "rtl/Internal.h"
#include "rtl/LinkSafe.h"
#include "rtl/Paths.h"

namespace rtl {
namespace {

// A plain array, not a std::string: file calls made from static destructors
// (cleanup of temporary folders at exit) may run after a thread_local object
// would have been destroyed.
constexpr size_t kLastErrorMax = 512;
thread_local char tLastError[kLastErrorMax];

// Next candidate number for working-file names: seeded from the clock once,
// then counting, so successive calls in one process try fresh names first.
std::atomic<unsigned> gWorkCounter{0};
std::atomic<bool> gWorkSeeded{false};

unsigned NextWorkNumber() {
  if (!gWorkSeeded.exchange(true)) {
    auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    gWorkCounter = unsigned(t ^ (t >> 16) ^ (t >> 32));
  }
  return gWorkCounter++ & 0xFFFF;
}

}  // namespace

namespace detail {

void SetLastErrorMessage(std::string Message) {
  size_t n = Message.size() < kLastErrorMax - 1 ? Message.size() : kLastErrorMax - 1;
  Message.copy(tLastError, n);
  tLastError[n] = '\0';
}

bool WildcardMatchFolded(std::string_view Name, std::string_view Pattern) {
  // A trailing "." asks for names without extension; a trailing ".*" also
  // takes them.
  if (!Pattern.empty() && Pattern.back() == '.' && Pattern.find_first_of("*?") != Pattern.npos) {
    if (Name.find('.') != Name.npos) return false;
    Pattern.remove_suffix(1);
  } else if (Pattern.size() >= 2 && Pattern.substr(Pattern.size() - 2) == ".*" &&
             Name.find('.') == Name.npos) {
    Pattern.remove_suffix(2);
  }
  // Iterative match with one backtrack point for the last '*'. A '?' takes
  // one character: a whole UTF-8 sequence when the name is UTF-8.
  auto step = [&](size_t i) {
    size_t j = i + 1;
    while (j < Name.size() && (uint8_t(Name[j]) & 0xC0) == 0x80) ++j;
    return j;
  };
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < Name.size()) {
    if (p < Pattern.size() && Pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < Pattern.size() && Pattern[p] == '?') {
      ++p;
      n = step(n);
    } else if (p < Pattern.size() && Pattern[p] == Name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = starN = step(starN);
    } else {
      return false;
    }
  }
  while (p < Pattern.size() && Pattern[p] == '*') ++p;
  return p == Pattern.size();
}

}  // namespace detail

std::string LastErrorMessage() { return std::string(tLastError); }

void TellLastError(const std::string& Message) { detail::SetLastErrorMessage(Message); }

bool FindEntry(const std::string& Pattern, TSearchRec& Rec) {
  bool found = false;
  bool ok = ForEachEntry(Pattern, [&](const TSearchRec& r) {
    Rec = r;
    found = true;
    return false;
  });
  return ok && found;
}

int32_t FileAge(const std::string& Path) {
  TFileTime t;
  int64_t size;
  if (!FileStamp(Path, t, size)) return -1;
  uint32_t dos = DateTimeToDosDateTime(FileTimeToDateTime(UtcToLocalFileTime(t)));
  return dos ? int32_t(dos) : -1;
}

bool ForceFolders(const std::string& Path) {
  std::string dir = ExcludeTrailingPathDelimiter(Path);
  if (dir.empty()) return false;
  // A path the system cannot take is refused before anything is created.
  if (dir.size() > MaxPathLength()) {
    detail::RecordError(detail::kNameTooLongError);
    return false;
  }
  // Every parent is a prefix of dir: the missing folders are kept as their
  // lengths, innermost first, and created outermost first from one buffer.
  std::vector<size_t> missing;
  std::string cur = dir;
  while (!DirectoryExists(cur)) {
    missing.push_back(cur.size());
    std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(cur));
    if (parent.empty() || parent.size() >= cur.size()) break;
    cur = std::move(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    cur.assign(dir, 0, *it);
    if (!CreateFolder(cur) && !DirectoryExists(cur)) return false;
  }
  return true;
}

std::string MakeWorkFile(const std::string& Prefix, const std::string& Folder) {
  std::string dir = Folder.empty() ? TempFolder() : IncludeTrailingPathDelimiter(Folder);
  if (dir.empty()) return std::string();
  std::string prefix = Prefix.substr(0, 3);
  for (int tries = 0; tries < 0x10000; ++tries) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", NextWorkNumber());
    std::string name = dir + prefix + hex + ".TMP";
    int rc = detail::CreateNewFile(name);
    if (rc == 0) return name;
    if (!detail::IsExistsError(rc)) return std::string();
  }
  return std::string();
}

bool CreatePrivateFile(const std::string& Path) { return detail::CreateNewFile(Path) == 0; }

TFileLock::TResult TFileLock::Acquire(const std::string& Path, int TimeoutMs) {
  switch (detail::OpenLockFile(Path, handle_)) {
    case detail::TLockOpen::NoFile: handle_ = kNone; return TResult::NoFile;
    case detail::TLockOpen::Failed: handle_ = kNone; return TResult::Failed;
    case detail::TLockOpen::Opened: break;
  }
  // The platform locks offer no wait with a time limit: poll, a little
  // longer each time up to 20 ms, so that a short hold costs a short wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (int pause = 1;; pause = pause < 20 ? pause * 2 : 20) {
    int r = detail::TryLockFile(handle_);
    if (r > 0) return TResult::Locked;
    if (r < 0 || std::chrono::steady_clock::now() >= until) {
      detail::CloseLockFile(handle_);
      handle_ = kNone;
      return r < 0 ? TResult::Failed : TResult::Busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
}

void TFileLock::Release() {
  if (handle_ == kNone) return;
  detail::CloseLockFile(handle_);
  handle_ = kNone;
}

}  // namespace rtl
