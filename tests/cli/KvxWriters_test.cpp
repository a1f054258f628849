// vorcli kvx put and pack as writers among others: concurrent writers queue
// on the database's lock, a writer that cannot have it gives up naming it,
// and a writer whose save fails leaves no copy of the database behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/cli/KvxFile.h"
#include "tests/common/TestUtil.h"

namespace {

using vortest::RunCli;

// The names in Folder.
std::set<std::string> Entries(const std::string& Folder) {
  std::set<std::string> names;
  rtl::ForEachEntry(Folder + "*", [&](const rtl::TSearchRec& r) {
    names.insert(r.Name);
    return true;
  });
  return names;
}

// The data keys of a database, from vorcli kvx dump.
std::set<std::string> DataKeys(const std::string& Db) {
  std::string out, err;
  EXPECT_EQ(RunCli({"kvx", "dump", Db}, &out, &err), 0) << err;
  std::set<std::string> keys;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    if (line.rfind("data\t", 0) == 0) keys.insert(line.substr(5, line.find('\t', 5) - 5));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return keys;
}

}  // namespace

// Two writers started together, each putting its own keys one process
// after another: every key arrives in the database, and nothing goes to a
// side file.
TEST(CliKvxWriters, ConcurrentPutsQueueAndLoseNothing) {
  constexpr int kRounds = 200;
  vortest::ScratchDir dir;
  const std::string db = dir / "d.KVX", value = dir / "value.txt";
  vortest::WriteText(value, "a description");
  std::atomic<int> failures{0};
  std::string firstError;
  auto writer = [&](char Who) {
    for (int i = 0; i < kRounds; ++i) {
      std::string out, err;
      int rc =
          RunCli({"kvx", "put", db, std::string(1, Who) + std::to_string(i), value}, &out, &err);
      if ((rc != 0 || !err.empty()) && failures++ == 0)
        firstError = "exit " + std::to_string(rc) + ": " + err;
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0) << firstError;
  std::set<std::string> keys = DataKeys(db);
  std::string missing;
  for (char who : {'a', 'b'})
    for (int i = 0; i < kRounds; ++i)
      if (!keys.count(std::string(1, who) + std::to_string(i)))
        missing += " " + std::string(1, who) + std::to_string(i);
  EXPECT_EQ(keys.size(), size_t(2 * kRounds));
  EXPECT_EQ(missing, "");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"d.KVX", "d.KVX.lck", "value.txt"}));
}

// A writer that cannot have the lock within --wait gives up naming it; the
// database stays as it was, and the writer goes on once the lock is free.
TEST(CliKvxWriters, AWriterThatCannotHaveTheLockNamesIt) {
  vortest::ScratchDir dir;
  const std::string db = dir / "d.KVX", value = dir / "value.txt";
  vortest::WriteText(value, "v");
  ASSERT_EQ(RunCli({"kvx", "put", db, "k", value}), 0);
  const std::string before = vortest::ReadText(db);
  const std::string lockName = rtl::ExpandFileName(db) + ".lck";
  rtl::TFileLock held;
  ASSERT_EQ(held.Acquire(lockName, 0), rtl::TFileLock::TResult::Locked);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"put", db, "k2", value, "--wait", "0.2"}, {"pack", db, "--wait", "0"}}) {
    std::string out, err;
    args.insert(args.begin(), "kvx");
    EXPECT_EQ(RunCli(args, &out, &err), 1) << args[1];
    EXPECT_EQ(
        err.substr(0, err.find_last_not_of("\r\n") + 1),
        "vorcli: Another program is writing the database: its lock " + lockName + " stayed taken")
        << args[1];
    EXPECT_TRUE(vortest::ReadText(db) == before) << args[1];
  }
  std::string out, err;
  EXPECT_EQ(RunCli({"kvx", "put", db, "k2", value, "--wait", "soon"}, &out, &err), 2) << err;
  held.Release();
  EXPECT_EQ(RunCli({"kvx", "put", db, "k2", value, "--wait", "0"}, &out, &err), 0) << err;
  EXPECT_EQ(DataKeys(db), (std::set<std::string>{"k", "k2"}));
}

#ifndef _WIN32
// A put or pack whose save fails (here: the file-size limit stops the index
// working file) removes its working files: no copy of the database stays in
// the temporary folder, and the database is as it was. (Root ignores
// permissions, so a read-only folder would not fail the save here.)
TEST(CliKvxWriters, AFailedPutOrPackLeavesNoCopies) {
  vortest::ScratchDir dir, temp;
  const std::string db = dir / "d.KVX", value = dir / "value.txt";
  // A long index (2000 entries of 53 bytes) beside a short data section
  // (2 KB, half of it unreferenced for the pack): a limit of 40 or 80 KB
  // (ulimit's blocks are 512 or 1024 bytes) lets the data working file be
  // made and stops the index working file at the save.
  std::vector<vortest::RawEntry> entries;
  for (int i = 2000; i-- > 0;)
    entries.push_back({std::string(36, 'k') + std::to_string(10000 + i), uint32_t(i), 1, 0});
  vortest::WriteText(db, vortest::RawKvx(std::string(4000, 'v'), entries));
  vortest::WriteText(value, "v");
  const std::string before = vortest::ReadText(db);
  for (std::string command : {"put '" + db + "' new '" + value + "'", "pack '" + db + "'"}) {
    SCOPED_TRACE(command);
    std::string cmd = "trap '' XFSZ; ulimit -f 80; TMPDIR='" + temp.path() +
                      "' exec \"$VORCLI\" kvx " + command + " 2>'" + (dir / "err.txt") + "'";
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_NE(vortest::ReadText(dir / "err.txt"), "");
    std::set<std::string> left = Entries(temp.path());
    EXPECT_TRUE(left.empty()) << *left.begin();
    EXPECT_TRUE(vortest::ReadText(db) == before);
  }
}
#endif
