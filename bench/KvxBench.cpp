// kvx_bench: the description database against SQLite on the same data.
//
// 100,000 keys shaped like C:\dir\sub\file12345.txt with 200-byte values.
// SQLite holds them in a table (key TEXT PRIMARY KEY COLLATE NOCASE, value
// BLOB), inserted in one transaction. Phases, each timed on both:
//   a  add all items in random order, then close (save)
//   b  open, one FindKey + GetItem, close without a change (also: cp of
//      the database file); b_readonly the same on a read-only open (SQLite:
//      opened read-only), as vorcli show does
//   c  100,000 random FindKey + GetItem in the open database
//   d  a full walk with a case-insensitive substring test over every value
//   e  Pack after 10% of the values grew (SQLite: the same UPDATEs, VACUUM),
//      then the walk of d again over the packed file (d_scan_packed)
// Each engine runs in its own child process so that its peak memory (VmHWM
// above the process's starting VmRSS) is its own. Usage:
//   kvx_bench [--dir DIR] [--runs N]      both engines, ratios
//                                         (DIR: kvx-bench in the temporary folder)
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kvx/KVX.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"

namespace {

// Key prints the item number with five digits, so 100000 is the largest count at which all file
// numbers keep the same width.
constexpr int kItems = 100000;
constexpr int kValueSize = 200;
const char kNeedle[] = "zebra";  // one value in 97 holds "ZeBrA"

// The item number in the file name keeps keys distinct, while the folders repeat. Item 4242 gives
// C:\dir24\sub0\file04242.txt, as 4242 % 37 is 24 and 4242 % 7 is 0.
std::string Key(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "C:\\dir%02d\\sub%d\\file%05d.txt", i % 37, i % 7, i);
  return buf;
}

// A deterministic 200-byte text value per item (no arrays held).
std::string Value(int i, int size = kValueSize) {
  static const char* words[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "fox ",
                                "golf ",  "hotel ", "india ",   "kilo ",  "lima ", "mike "};
  // Seeding from the item number alone makes a value repeatable in every process, so both engines
  // store the same bytes. The product is unsigned and simply wraps.
  std::minstd_rand r(uint32_t(i) * 2654435761u + 1);
  std::string v;
  while (int(v.size()) < size) v += words[r() % 12];
  // The offset is at most size - 9, so the five letters survive the cut below: for 200 bytes they
  // start at 191 at the latest and end before 196. No word in the list contains a z, so nothing
  // else can match kNeedle. size must be above 8.
  if (i % 97 == 0) v.replace(size_t(r() % (size - 8)), 5, "ZeBrA");
  v.resize(size_t(size));
  return v;
}

// Fixed seeds give both engines the same order: seed 1 for adding and seed 2 for probing, so that
// lookups do not follow the order of insertion.
std::vector<int> Shuffled(uint32_t seed) {
  std::vector<int> order(kItems);
  for (int i = 0; i < kItems; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

// Setting bit 0x20 turns an ASCII capital into its small letter ('Z' 0x5A becomes 'z' 0x7A). The
// needle itself is not folded, so it must consist of small letters. Writing the bound as i + m <=
// n keeps a value shorter than the needle from underflowing.
bool ContainsNoCase(const uint8_t* p, size_t n, const char* needle) {
  size_t m = std::strlen(needle);
  for (size_t i = 0; i + m <= n; ++i) {
    size_t j = 0;
    while (j < m && (p[i + j] | 0x20) == uint8_t(needle[j])) ++j;
    if (j == m) return true;
  }
  return false;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The field is passed with its colon, as in "VmRSS:". The + 1 steps over the tab after it, and
// atol skips the padding and stops before the unit. A missing field gives 0.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, std::strlen(field), field) == 0)
      return std::atol(line.c_str() + std::strlen(field) + 1);
  return 0;
}

using Results = std::map<std::string, double>;

// One "name value" pair per line is what Child reads back with fscanf, so a name must contain no
// space and stay within 63 characters.
void Print(const Results& r) {
  for (const auto& [k, v] : r) std::printf("%s %.6f\n", k.c_str(), v);
  std::fflush(stdout);
}

// --- The database component -----------------------------------------------------

Results RunKvx(const std::string& dir) {
  Results r;
  std::string path = dir + "/bench.KVX";
  rtl::RemoveFile(path);
  std::vector<int> order = Shuffled(1), probes = Shuffled(2);
  // Read after the order arrays are built, so that their memory is part of the base and drops out
  // of peak_kb.
  long base = StatusKb("VmRSS:");
  TKVX db;
  TMemoryStream m;
  // Making the keys and values falls inside the timed part here and in RunSqlite alike.
  double t = Now();
  db.SetFileName(path);
  for (int i : order) {
    std::string v = Value(i);
    m.Clear();
    m.WriteBuffer(v.data(), int64_t(v.size()));
    db.AddItem(m, Key(i));
  }
  db.SetFileName("");
  r["a_add_close"] = Now() - t;

  t = Now();
  db.SetFileName(path);
  // An abort ends the child with a failure status, which Child turns into the end of the whole
  // benchmark.
  if (!db.FindKey(Key(4242))) std::abort();
  db.GetItem(m);
  db.SetFileName("");
  r["b_open_get_close"] = Now() - t;

  t = Now();
  db.SetReadOnly(true);
  db.SetFileName(path);
  if (!db.FindKey(Key(4242))) std::abort();
  db.GetItem(m);
  db.SetFileName("");
  r["b_readonly"] = Now() - t;

  // Opened before the clock starts, so phase c measures lookups only.
  db.SetFileName(path);
  t = Now();
  int found = 0;
  for (int i : probes) {
    if (db.FindKey(Key(i))) {
      db.GetItem(m);
      ++found;
    }
  }
  r["c_random_get"] = Now() - t;
  // Every probe is a stored key; a miss would make the phase look faster than it is.
  if (found != kItems) std::abort();

  TMemoryStream value;
  auto scan = [&]() {
    int hits = 0;
    for (db.FirstItem(); !db.Eof(); db.NextItem()) {
      value.Clear();
      db.GetItem(value);
      hits += ContainsNoCase(value.Memory(), size_t(value.Size()), kNeedle);
    }
    return hits;
  };
  t = Now();
  // The hit count travels in the same map as the times. With 100,000 items, 1031 of them (0, 97,
  // ... 99910) hold the marker, and both engines should report that number.
  r["d_hits"] = scan();
  r["d_scan"] = Now() - t;

  // Grows every tenth value from 200 to 250 bytes, 10,000 in all, outside any timer. FindKey
  // selects the item that ChangeItem then replaces.
  for (int i = 0; i < kItems; i += 10) {
    db.FindKey(Key(i));
    std::string v = Value(i, kValueSize + 50);
    m.Clear();
    m.WriteBuffer(v.data(), int64_t(v.size()));
    db.ChangeItem(m);
  }
  t = Now();
  db.Pack();
  r["e_pack"] = Now() - t;
  t = Now();
  scan();
  r["d_scan_packed"] = Now() - t;
  t = Now();
  db.SetFileName("");
  // Adds the time of the close to that of Pack and leaves out the walk between them: 0.30 s and
  // 0.10 s give 0.40 s.
  r["e_pack_close"] = Now() - t + r["e_pack"];
  // Must be read before the whole file is loaded below, which could raise the high-water mark.
  r["peak_kb"] = double(StatusKb("VmHWM:") - base);

  // The index working file's size is the index section's length.
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  uint32_t d = 0, i = 0;
  // The number at byte 4 says how far to skip to the index length: if it is 1000, the length is
  // read at byte 1012. memcpy is used because that offset need not be aligned.
  std::memcpy(&d, bytes.data() + 4, 4);
  std::memcpy(&i, bytes.data() + 12 + d, 4);
  r["index_kb"] = i / 1024.0;
  r["file_kb"] = double(bytes.size()) / 1024.0;
  r["cache_kb"] = db.CacheSize() / 1024.0;
  return r;
}

// --- SQLite ------------------------------------------------------------------------

void Check(int rc, sqlite3* db, const char* what) {
  // sqlite3_step reports success as ROW or DONE, the other calls as OK, so one check serves them
  // all.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(3);
  }
}

Results RunSqlite(const std::string& dir) {
  Results r;
  std::string path = dir + "/bench.sqlite";
  // CREATE TABLE below would fail on a file that already holds the table.
  rtl::RemoveFile(path);
  std::vector<int> order = Shuffled(1), probes = Shuffled(2);
  long base = StatusKb("VmRSS:");
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  double t = Now();
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_exec(db, "CREATE TABLE t (key TEXT PRIMARY KEY COLLATE NOCASE, value BLOB)",
                     nullptr, nullptr, nullptr),
        db, "create");
  // Without an explicit transaction SQLite would commit each insert separately, and the phase
  // would mostly measure commits.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr), db, "prepare");
  for (int i : order) {
    std::string k = Key(i), v = Value(i);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement keeps no pointer into k and
    // v, which end with each pass.
    sqlite3_bind_text(st, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, v.data(), int(v.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(st), db, "insert");
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  r["a_add_close"] = Now() - t;

  std::vector<uint8_t> out;
  auto get = [&](sqlite3_stmt* q, const std::string& k) {
    sqlite3_bind_text(q, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(q) == SQLITE_ROW;
    if (ok) {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(q, 0));
      // The blob pointer is valid only until the statement is reset, so the value is copied out
      // first.
      out.assign(p, p + sqlite3_column_bytes(q, 0));
    }
    sqlite3_reset(q);
    return ok;
  };
  const char* select = "SELECT value FROM t WHERE key = ?";
  t = Now();
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  // Preparing belongs to the timed part, because SQLite reads the schema only when it is first
  // needed.
  Check(sqlite3_prepare_v2(db, select, -1, &st, nullptr), db, "prepare");
  if (!get(st, Key(4242))) std::abort();
  sqlite3_finalize(st);
  sqlite3_close(db);
  r["b_open_get_close"] = Now() - t;

  t = Now();
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  Check(sqlite3_prepare_v2(db, select, -1, &st, nullptr), db, "prepare");
  if (!get(st, Key(4242))) std::abort();
  sqlite3_finalize(st);
  sqlite3_close(db);
  r["b_readonly"] = Now() - t;

  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_prepare_v2(db, select, -1, &st, nullptr), db, "prepare");
  t = Now();
  int found = 0;
  for (int i : probes) found += get(st, Key(i));
  r["c_random_get"] = Now() - t;
  sqlite3_finalize(st);
  if (found != kItems) std::abort();

  auto scan = [&]() {
    int hits = 0;
    Check(sqlite3_prepare_v2(db, "SELECT key, value FROM t", -1, &st, nullptr), db, "prepare");
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Result columns count from 0, so 1 is the value; bound parameters count from 1.
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
      hits += ContainsNoCase(p, size_t(sqlite3_column_bytes(st, 1)), kNeedle);
    }
    sqlite3_finalize(st);
    return hits;
  };
  t = Now();
  r["d_hits"] = scan();
  r["d_scan"] = Now() - t;

  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  Check(sqlite3_prepare_v2(db, "UPDATE t SET value = ? WHERE key = ?", -1, &st, nullptr), db,
        "prepare");
  for (int i = 0; i < kItems; i += 10) {
    std::string k = Key(i), v = Value(i, kValueSize + 50);
    // The parameters follow the order in the UPDATE text, value first and key second, the reverse
    // of the INSERT.
    sqlite3_bind_blob(st, 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, k.data(), int(k.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(st), db, "update");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  t = Now();
  // VACUUM cannot run inside a transaction, so the updates are committed first.
  Check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db, "vacuum");
  r["e_pack"] = Now() - t;
  r["e_pack_close"] = Now() - t;
  t = Now();
  scan();
  r["d_scan_packed"] = Now() - t;
  sqlite3_close(db);
  r["peak_kb"] = double(StatusKb("VmHWM:") - base);
  return r;
}

// Copying the database file once with cp (the yardstick of phase b).
Results RunCp(const std::string& dir) {
  Results r;
  std::string src = dir + "/bench.KVX", dst = dir + "/copy.KVX";
  std::string cmd = "cp '" + src + "' '" + dst + "'";
  double t = Now();
  // The time includes starting the shell and cp. The source is the file RunKvx left in the folder.
  if (std::system(cmd.c_str()) != 0) std::abort();
  r["cp"] = Now() - t;
  rtl::RemoveFile(dst);
  return r;
}

// Runs one engine in a child process and collects its results.
Results Child(const char* self, const std::string& engine, const std::string& dir) {
  // Starts this same program again with --engine, which makes main run one engine, print its
  // results and return.
  std::string cmd = std::string("'") + self + "' --engine " + engine + " --dir '" + dir + "'";
  Results r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) std::abort();
  char name[64];
  double v;
  while (std::fscanf(p, "%63s %lf", name, &v) == 2) r[name] = v;
  // pclose waits for the child and returns its status, so an abort or a failed Check in it stops
  // the run here.
  if (pclose(p) != 0) {
    std::fprintf(stderr, "%s failed\n", engine.c_str());
    std::exit(1);
  }
  return r;
}

// Takes a copy to sort. An even count yields the upper of the two middle values, the third
// smallest of four; v must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine, dir = rtl::TempFolder() + "kvx-bench";
  int runs = 3;
  // Options are read in pairs, so a last argument without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--engine")) engine = argv[i + 1];
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  rtl::ForceFolders(dir);
  rtl::CollateCompare("a", "b", true);  // the collator's start-up is not measured
  if (engine == "kvx") Print(RunKvx(dir));
  if (engine == "sqlite") Print(RunSqlite(dir));
  if (engine == "cp") Print(RunCp(dir));
  if (!engine.empty()) return 0;

  std::map<std::string, std::vector<double>> kvx, sql, cp;
  for (int run = 0; run < runs; ++run) {
    for (auto& [k, v] : Child(argv[0], "kvx", dir)) kvx[k].push_back(v);
    // Has to follow the kvx child, whose database file it copies.
    for (auto& [k, v] : Child(argv[0], "cp", dir)) cp[k].push_back(v);
    for (auto& [k, v] : Child(argv[0], "sqlite", dir)) sql[k].push_back(v);
  }
  std::printf("kvx_bench: %d items, %d-byte values, median of %d runs (seconds)\n", kItems,
              kValueSize, runs);
  std::printf("%-22s %10s %10s %8s\n", "phase", "TKVX", "SQLite", "ratio");
  for (const char* p : {"a_add_close", "b_open_get_close", "b_readonly", "c_random_get", "d_scan",
                        "e_pack", "e_pack_close", "d_scan_packed"}) {
    // Each name listed must be filled by both engines: an unknown one would create an empty
    // vector, which Median cannot take. A ratio below 1 means TKVX was faster.
    double a = Median(kvx[p]), b = Median(sql[p]);
    std::printf("%-22s %10.4f %10.4f %8.2f\n", p, a, b, a / b);
  }
  double copy = Median(cp["cp"]);
  std::printf("%-22s %10.4f  (b / cp = %.2f)\n", "cp of the .KVX file", copy,
              Median(kvx["b_open_get_close"]) / copy);
  double index = Median(kvx["index_kb"]), cache = Median(kvx["cache_kb"]);
  double peak = Median(kvx["peak_kb"]);
  // With an index of 4000 KiB and a cache of 1000 KiB the budget is 13000 KiB, and a peak of 6500
  // KiB prints as 0.50 of it.
  std::printf(
      "peak memory: TKVX %.0f KiB, SQLite %.0f KiB; budget 3 x index (%.0f KiB) + cache "
      "(%.0f KiB) = %.0f KiB: %.2f of it\n",
      peak, Median(sql["peak_kb"]), index, cache, 3 * index + cache, peak / (3 * index + cache));
  std::printf("file sizes: .KVX %.0f KiB; scan hits %g / %g\n", Median(kvx["file_kb"]),
              Median(kvx["d_hits"]), Median(sql["d_hits"]));
  return 0;
}
