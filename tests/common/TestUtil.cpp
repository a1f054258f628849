#include "tests/common/TestUtil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace vortest {

std::string HostPath(const std::string& PosixPath) {
  if (!rtl::kWindows || PosixPath.empty() || PosixPath[0] != '/') return PosixPath;
  std::string s = "Z:" + PosixPath;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

static std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v ? HostPath(v) : std::string();
}

std::string FixturesDir() {
  std::string d = EnvPath("VOR_FIXTURES");
  if (d.empty())
    throw std::runtime_error(
        "VOR_FIXTURES is not set: run the tests through CTest, or set it "
        "to the fixtures folder");
  if (!rtl::DirectoryExists(d))
    throw std::runtime_error("the fixtures folder " + d + " (VOR_FIXTURES) does not exist");
  return rtl::IncludeTrailingPathDelimiter(d);
}

std::string Fixture(const std::string& Relative) {
  return FixturesDir() + rtl::ArchiveNameToPath(Relative);
}

std::string SourceDir() { return rtl::IncludeTrailingPathDelimiter(EnvPath("VOR_SOURCE_DIR")); }

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  std::string base = rtl::TempFolder();
  for (int tries = 0; tries < 1000; ++tries) {
    char name[64];
    std::snprintf(name, sizeof name, "vortest-%lx-%d", static_cast<unsigned long>(std::rand()),
                  counter++);
    std::string p = base + name;
    if (!rtl::FileExists(p) && !rtl::DirectoryExists(p) && rtl::CreateFolder(p)) {
      path_ = rtl::IncludeTrailingPathDelimiter(p);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder in " + base);
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

bool RemoveTree(const std::string& Path) {
  std::string dir = rtl::ExcludeTrailingPathDelimiter(Path);
  if (!rtl::DirectoryExists(dir)) return !rtl::FileExists(dir) || rtl::RemoveFile(dir);
  std::vector<std::pair<std::string, bool>> entries;
  rtl::ForEachEntry(rtl::IncludeTrailingPathDelimiter(dir) + "*", [&](const rtl::TSearchRec& r) {
    entries.emplace_back(r.Name, (r.Attr & rtl::faDirectory) != 0);
    return true;
  });
  for (auto& [name, isDir] : entries) {
    std::string p = rtl::IncludeTrailingPathDelimiter(dir) + name;
    if (isDir) {
      RemoveTree(p);
    } else {
      rtl::FileSetAttr(p, 0);
      rtl::RemoveFile(p);
    }
  }
  return rtl::RemoveFolder(dir);
}

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

std::string ReadText(const std::string& Path) {
  auto b = ReadBytes(Path);
  return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& Path, const void* Data, size_t Size) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + Path);
  if (Size && std::fwrite(Data, 1, Size, f) != Size) {
    std::fclose(f);
    throw std::runtime_error("short write to " + Path);
  }
  std::fclose(f);
}

static std::string Quote(const std::string& a) {
  std::string q = "\"";
  for (char c : a) {
    if (c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

int RunCli(const std::vector<std::string>& Args, std::string* Out, std::string* Err,
           const std::string& InputFile) {
  std::string exe = EnvPath("VORCLI");
  if (exe.empty()) throw std::runtime_error("VORCLI is not set");
  ScratchDir tmp;
  std::string cmd = Quote(exe);
  for (const auto& a : Args) {
    cmd += ' ';  // appended apart: gcc 12 -O3 warns falsely on " " + string
    cmd += Quote(a);
  }
  std::string in = InputFile;
  if (in.empty()) {
    in = tmp / "in.txt";
    WriteText(in, "");
  }
  cmd += " < " + Quote(in) + " > " + Quote(tmp / "out.txt") + " 2> " + Quote(tmp / "err.txt");
  // cmd.exe strips one pair of outer quotes from a /c command line.
  if (rtl::kWindows) cmd = "\"" + cmd + "\"";
  int rc = std::system(cmd.c_str());
  // Under Wine, cmd.exe now and then fails to start a program that exists
  // ("Can't recognize ... as an internal or external command", 9009) when
  // the machine is loaded; the program never ran, so running it again is
  // safe. A program that is really missing fails the same way three times.
  for (int retry = 0; rtl::kWindows && rc == 9009 && retry < 2; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rc = std::system(cmd.c_str());
  }
#ifndef _WIN32
  if (rc != -1 && WIFEXITED(rc)) rc = WEXITSTATUS(rc);
#endif
  if (Out) *Out = ReadText(tmp / "out.txt");
  if (Err) *Err = ReadText(tmp / "err.txt");
  return rc;
}

}  // namespace vortest
