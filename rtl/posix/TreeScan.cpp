/*
 * Walks a folder tree within one file system and hands the bare name of each entry that is not a
 * folder to a callback, keeping counts as it goes. The root is opened first and fixes the device;
 * subfolders wait on a stack of paths and are opened one at a time, so a deep tree uses neither
 * recursion nor many descriptors. Only a root that cannot be opened makes the scan fail.
 */
#include "rtl/TreeScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

namespace rtl {

namespace {

// Opens Path as a folder without following a link in its last component.
int OpenFolder(const std::string& Path, struct stat& St) {
  int fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &St) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool ScanTree(const std::string& Root, const std::function<void(std::string_view Name)>& OnFile,
              TTreeScanStats& Stats, const std::vector<std::string>& Prune) {
  // Prune is matched by exact string against paths built from this root, so trailing slashes must
  // go.
  std::string root = Root;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st;
  // Unlike the folders below it, the root may itself be a link.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    ++Stats.Unreadable;
    return false;
  }
  const dev_t device = st.st_dev;
  const std::unordered_set<std::string> pruned(Prune.begin(), Prune.end());
  // Folders still to list, as full paths; depth-first.
  std::vector<std::string> pending;
  auto list = [&](int Fd, const std::string& Path) {
    DIR* dir = ::fdopendir(Fd);
    if (!dir) {
      ::close(Fd);
      ++Stats.Unreadable;
      return;
    }
    ++Stats.Folders;
    const std::string prefix = Path == "/" ? Path : Path + "/";
    while (struct dirent* e = ::readdir(dir)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      unsigned char type = e->d_type;
      // Some file systems do not report the type. The link itself is examined, so a link to a
      // folder counts as a file.
      if (type == DT_UNKNOWN) {
        struct stat es;
        if (::fstatat(::dirfd(dir), n, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(es.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_DIR) {
        pending.push_back(prefix + n);
      } else {
        ++Stats.Files;
        // The name lies in readdir's buffer; a callback that keeps it must copy it.
        OnFile(std::string_view(n));
      }
    }
    ::closedir(dir);
  };
  list(fd, root);
  while (!pending.empty()) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    if (!Prune.empty() && pruned.count(path) != 0) continue;
    struct stat ds;
    int dfd = OpenFolder(path, ds);
    if (dfd < 0) {
      ++Stats.Unreadable;
      continue;
    }
    if (ds.st_dev != device) {  // another file system: its own root, if any
      ::close(dfd);
      continue;
    }
    list(dfd, path);
  }
  return true;
}

}  // namespace rtl
