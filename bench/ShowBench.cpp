// show_bench_make DIR: the databases of bench/show_bench.sh. DIR/show.kvx
// holds 100,000 rich-text descriptions under keys shaped like
// /bench/dirNN/fileNNNNNN.txt, each with its name record, as the window
// stores them; DIR/show.sqlite the same descriptions in one SQLite table
// (key TEXT PRIMARY KEY COLLATE NOCASE, value BLOB); DIR/one.kvx a single
// description (vorcli show refuses a missing database).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Rtf.h"
#include "kvx/KVX.h"
#include "rtl/FileSys.h"

namespace {

constexpr int kItems = 100000;

std::string Key(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "/bench/dir%02d/file%06d.txt", i % 100, i);
  return buf;
}

std::string Value(int i) {
  return TextToRich("Description of file " + std::to_string(i) + ": a few words about it.",
                    TTextCoding::Ansi);
}

void Check(int Rc, sqlite3* Db, const char* What) {
  if (Rc == SQLITE_OK || Rc == SQLITE_DONE || Rc == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite %s: %s\n", What, sqlite3_errmsg(Db));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: show_bench_make DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  for (const char* f : {"show.kvx", "show.sqlite", "one.kvx"}) rtl::RemoveFile(dir + f);
  {
    TKVX db;
    db.SetFileName(dir + "show.kvx");
    for (int i = 0; i < kItems; ++i) {
      TMemoryStream m;
      const std::string v = Value(i);
      m.WriteBuffer(v.data(), int64_t(v.size()));
      db.AddItem(m, Key(i));
      db.AdminSetString(Key(i).substr(12), Key(i));
    }
    db.SetFileName("");
    db.SetFileName(dir + "one.kvx");
    TMemoryStream m;
    const std::string v = Value(0);
    m.WriteBuffer(v.data(), int64_t(v.size()));
    db.AddItem(m, Key(0));
    db.SetFileName("");
  }
  sqlite3* db = nullptr;
  Check(sqlite3_open((dir + "show.sqlite").c_str(), &db), db, "open");
  Check(sqlite3_exec(db, "CREATE TABLE t (key TEXT PRIMARY KEY COLLATE NOCASE, value BLOB)",
                     nullptr, nullptr, nullptr),
        db, "create");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr), db, "prepare");
  for (int i = 0; i < kItems; ++i) {
    const std::string k = Key(i), v = Value(i);
    sqlite3_bind_text(st, 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, v.data(), int(v.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  return 0;
}
