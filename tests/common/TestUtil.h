// Shared helpers of the test executables: where the fixtures are, private
// scratch folders, whole-file reads and writes, and the fixture manifest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vortest {

// ../shared/fixtures in the platform's path form ("Z:\..." under Wine), with
// a trailing delimiter. Throws std::runtime_error when VOR_FIXTURES is unset
// or names no folder, so a test that needs the fixtures fails with that
// message instead of passing on nothing.
std::string FixturesDir();
// A fixture's full path from its name relative to the fixtures folder
// ("zip/foo.zip"; '/' is fine on every platform). Throws like FixturesDir.
std::string Fixture(const std::string& Relative);
// The source tree (for committed test data such as fuzz corpora).
std::string SourceDir();

// Turns a POSIX path received from the build (environment) into the
// platform's form. On Windows "/x/y" becomes "Z:\x\y".
std::string HostPath(const std::string& PosixPath);

// A fresh, empty folder (with trailing delimiter) for the calling test,
// removed with everything in it when the object goes out of scope.
class ScratchDir {
 public:
  ScratchDir() : ScratchDir(std::string()) {}
  // A folder inside Base (with its trailing delimiter; empty: the
  // temporary folder).
  explicit ScratchDir(const std::string& Base);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A writable folder of a memory file system (TFileStream::OnMemoryFileSystem:
// /dev/shm/ on Linux), with its trailing delimiter; "" when there is none.
std::string MemoryFolder();

std::vector<uint8_t> ReadBytes(const std::string& Path);  // empty when missing
std::string ReadText(const std::string& Path);
void WriteBytes(const std::string& Path, const void* Data, size_t Size);
inline void WriteText(const std::string& Path, const std::string& S) {
  WriteBytes(Path, S.data(), S.size());
}
// Removes a folder tree; true when it is gone.
bool RemoveTree(const std::string& Path);

// Sets an environment variable of the test process (an empty value sets it
// empty, it does not remove it).
void SetEnv(const char* Name, const std::string& Value);

// Runs vorcli (the build's, from $VORCLI) with Args and returns its exit
// code; standard output and error are captured into Out and Err. Input is
// taken from InputFile when given, else from an empty stream. Safe to call
// from several threads at once: on Windows vorcli is started directly (no
// command interpreter) and inherits no file but its own three, and a start
// the system refuses (the program never ran) is tried again, up to three
// times, before it throws.
int RunCli(const std::vector<std::string>& Args, std::string* Out = nullptr,
           std::string* Err = nullptr, const std::string& InputFile = "");

}  // namespace vortest
