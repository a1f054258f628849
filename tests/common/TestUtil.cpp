#include "tests/common/TestUtil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#ifdef _WIN32
#include <windows.h>

#include <mutex>
#else
#include <sys/wait.h>
#endif

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Shell.h"
#include "rtl/Streams.h"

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

std::string MemoryFolder() {
#ifdef _WIN32
  return "";
#else
  static const std::string folder = [] {
    const std::string shm = "/dev/shm/";
    if (!rtl::DirectoryExists(shm)) return std::string();
    try {
      ScratchDir probe(shm);
      TFileStream f(probe / "probe", fmCreate);
      return f.OnMemoryFileSystem() ? shm : std::string();
    } catch (const std::exception&) {
      return std::string();
    }
  }();
  return folder;
#endif
}

ScratchDir::ScratchDir(const std::string& Base) {
  static std::atomic<int> counter{0};
  const std::string base = Base.empty() ? rtl::TempFolder() : Base;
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

void SetEnv(const char* Name, const std::string& Value) {
#ifdef _WIN32
  _putenv_s(Name, Value.c_str());
#else
  setenv(Name, Value.c_str(), 1);
#endif
}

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

// The C runtime's files are inheritable on Windows unless opened with 'N':
// one open while another thread starts vorcli would stay open in that
// child (and in anything it starts) for its whole run.
static FILE* OpenFile(const std::string& Path, bool Write) {
  return std::fopen(Path.c_str(), rtl::kWindows ? (Write ? "wbN" : "rbN") : (Write ? "wb" : "rb"));
}

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::vector<uint8_t> out;
  FILE* f = OpenFile(Path, false);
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
  FILE* f = OpenFile(Path, true);
  if (!f) throw std::runtime_error("cannot write " + Path);
  if (Size && std::fwrite(Data, 1, Size, f) != Size) {
    std::fclose(f);
    throw std::runtime_error("short write to " + Path);
  }
  std::fclose(f);
}

#ifdef _WIN32
namespace {

// Inheritable handles exist only from their creation to the CreateProcess
// that hands them on, under this lock: a child started meanwhile by another
// thread would inherit them too and keep the other run's files open.
std::mutex gStartLock;

HANDLE OpenInheritable(const std::string& Path, bool Write) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return ::CreateFileA(Path.c_str(), Write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                       Write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs Exe with Args directly (no command interpreter in between), standard
// input from In and output and error into OutFile and ErrFile. Sets Code to
// its exit code; false when the process could not be created (it never
// ran), with Why saying why. Throws when one of the files cannot be opened.
bool RunDirect(const std::string& Exe, const std::vector<std::string>& Args, const std::string& In,
               const std::string& OutFile, const std::string& ErrFile, int& Code,
               std::string& Why) {
  std::vector<std::string> argv{Exe};
  argv.insert(argv.end(), Args.begin(), Args.end());
  std::string line = rtl::QuoteCommandLine(argv);
  PROCESS_INFORMATION pi = {};
  {
    std::lock_guard<std::mutex> hold(gStartLock);
    const std::string* names[3] = {&In, &OutFile, &ErrFile};
    HANDLE files[3];
    for (int i = 0; i < 3; ++i) {
      files[i] = OpenInheritable(*names[i], i > 0);
      if (files[i] == INVALID_HANDLE_VALUE) {
        std::string why =
            "cannot open " + *names[i] + ": " + rtl::SysErrorMessage(int(::GetLastError()));
        while (i-- > 0) ::CloseHandle(files[i]);
        throw std::runtime_error(why);
      }
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = files[0];
    si.hStdOutput = files[1];
    si.hStdError = files[2];
    BOOL started = ::CreateProcessA(Exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &si, &pi);
    DWORD e = started ? 0 : ::GetLastError();
    for (HANDLE h : files) ::CloseHandle(h);
    if (!started) {
      Why = "cannot start " + Exe + ": " + rtl::SysErrorMessage(int(e));
      return false;
    }
  }
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(pi.hProcess, &code)) code = DWORD(-1);
  ::CloseHandle(pi.hProcess);
  Code = int(code);
  return true;
}

}  // namespace
#else
static std::string Quote(const std::string& a) {
  std::string q = "\"";
  for (char c : a) {
    if (c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}
#endif

int RunCli(const std::vector<std::string>& Args, std::string* Out, std::string* Err,
           const std::string& InputFile) {
  std::string exe = EnvPath("VORCLI");
  if (exe.empty()) throw std::runtime_error("VORCLI is not set");
  ScratchDir tmp;
  std::string in = InputFile;
  if (in.empty()) {
    in = tmp / "in.txt";
    WriteText(in, "");
  }
#ifdef _WIN32
  // A process that could not be created never ran, so starting it again is
  // safe (under load Wine now and then fails a start); one that is really
  // missing fails the same way three times.
  std::string why;
  int rc = -1;
  bool ran = false;
  for (int attempt = 0; attempt < 3 && !ran; ++attempt) {
    if (attempt) {
      std::fprintf(stderr, "RunCli: %s; starting it again\n", why.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ran = RunDirect(exe, Args, in, tmp / "out.txt", tmp / "err.txt", rc, why);
  }
  if (!ran) throw std::runtime_error(why);
#else
  std::string cmd = Quote(exe);
  for (const auto& a : Args) {
    cmd += ' ';  // appended apart: gcc 12 -O3 warns falsely on " " + string
    cmd += Quote(a);
  }
  cmd += " < " + Quote(in) + " > " + Quote(tmp / "out.txt") + " 2> " + Quote(tmp / "err.txt");
  int rc = std::system(cmd.c_str());
  if (rc != -1 && WIFEXITED(rc)) rc = WEXITSTATUS(rc);
#endif
  if (Out) *Out = ReadText(tmp / "out.txt");
  if (Err) *Err = ReadText(tmp / "err.txt");
  return rc;
}

}  // namespace vortest
