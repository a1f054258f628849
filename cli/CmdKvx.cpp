// vorcli kvx: inspect or rescue a database.
//
//   dump FILE                      one line per index entry:
//                                  kind TAB key TAB offset TAB size TAB flags
//                                  (admin entries first, each group in key order)
//   get FILE KEY                   the value, expanded, to standard output
//   admin FILE KEY                 an admin value as text
//   put FILE KEY [VALUEFILE|-] [--compress]   add or change a data item
//   check FILE                     read everything; "ok" and the counts, or
//                                  what is wrong (exit 1)
//   pack FILE                      remove unreferenced bytes
//   --password P                   opens a protected file (any command)
//   --wait SECONDS                 put, pack: how long to wait for another
//                                  writer's lock (default 10)
//
// Commands that only read open the database read-only: the file is never
// written, and a missing file is refused instead of created. Commands that
// write hold the database's lock from the open to the save, so writers run
// one after the other and none saves beside the file. A writer that fails
// removes its working files (the database file is as it was, the value
// still where it came from) and names any it could not remove; a save that
// did go beside the file (another program changed it without the lock) is
// named on standard error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Database.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "kvx/KVX.h"
#include "kvx/KVXCheck.h"
#include "rtl/Console.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

const char kUsage[] = "kvx dump|get|admin|put|check|pack DATABASE [KEY] [FILE|-] [OPTIONS]";

// The database file a name on the command line means: the component's own
// rule, a name without extension gets ".KVX", for every command alike. On a
// file system that tells letter case apart, an existing NAME.kvx (and no
// NAME.KVX) is the one meant.
std::string DatabaseName(const std::string& File) {
  std::string full = rtl::ExpandFileName(File);
  if (!rtl::ExtractFileExt(full).empty()) return full;
  if (!rtl::FileExists(full + ".KVX") && rtl::FileExists(full + ".kvx")) return full + ".kvx";
  return full + ".KVX";
}

// --password is refused unless the database exists and is protected: a new
// database is never protected, and a file the user believes protected must
// never be written in clear.
void CheckPasswordWanted(const std::string& Full, const CliOptions& Opts) {
  if (!Opts.Has("password")) return;
  if (!rtl::FileExists(Full))
    throw Exception(Full +
                    ": no such database; --password opens a protected database, it cannot "
                    "create one");
  bool asked = false;
  {
    TKVX probe;
    probe.OnDemandPassword = [&](TObject*, TPassword& P) {
      asked = true;
      P = Opts.Value("password");
    };
    probe.SetReadOnly(true);
    probe.SetFileName(Full);
    probe.SetFileName("");
  }
  if (!asked) throw Exception(Full + ": the database is not protected; --password refused");
}

// Opens File in Db. ReadOnly: for commands that only read; MustExist: a
// missing file is refused rather than created.
void OpenDatabase(TKVX& Db, const std::string& File, const CliOptions& Opts, bool ReadOnly,
                  bool MustExist) {
  std::string full = DatabaseName(File);
  CheckPasswordWanted(full, Opts);
  if (Opts.Has("password")) {
    std::string password = Opts.Value("password");
    Db.OnDemandPassword = [password](TObject*, TPassword& P) { P = password; };
  }
  if (MustExist && !rtl::FileExists(full)) kvx::Raise<EKVXFileError>(kvx::msgFileNotFound, full);
  Db.SetReadOnly(ReadOnly);
  Db.SetLookupCacheFolder(LookupCacheFolder());
  Db.SetFileName(full);
}

// Sets up Db for a command that writes: the lock held from open to save,
// waiting as --wait says.
void PrepareWriter(TKVX& Db, const CliOptions& Opts) {
  Db.SetHoldLock(true);
  if (Opts.Has("wait")) {
    char* end = nullptr;
    std::string v = Opts.Value("wait");
    double seconds = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != 0 || !(seconds >= 0) || seconds > 86400)
      throw EUsage("--wait takes a number of seconds");
    Db.SetLockTimeout(int(seconds * 1000));
  }
}

// Runs Change on the open Db and saves. On failure the session is given up
// and its working files removed; those that stay are named.
template <class F>
void ChangeAndSave(TKVX& Db, F&& Change) {
  try {
    Change();
    Db.SetFileName("");
  } catch (...) {
    for (const std::string& kept : Db.Discard())
      std::fprintf(stderr, "vorcli: working file kept: %s\n", kept.c_str());
    throw;
  }
  if (!Db.DivertedTo().empty())
    std::fprintf(stderr, "vorcli: the database changed on disk since it was opened; saved as %s\n",
                 Db.DivertedTo().c_str());
}

void Dump(TKVX& Db) {
  auto print = [](const char* kind, const TIndexList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      const TIndex& e = list.Index(i);
      std::string key(list.Strings(i));
      std::printf("%s\t%s\t%d\t%d\t%u\n", kind, key.c_str(), e.Offset, e.Size, e.Flags);
    }
  };
  print("admin", Db.AdminIndex());
  print("data", Db.DataIndex());
}

int Get(TKVX& Db, const std::string& Key) {
  if (!Db.FindKey(Key)) kvx::Raise<EKVXBadKey>(kvx::msgKeyMissing, kvx::KeyText(Key));
  TMemoryStream value;
  Db.GetItem(value);
  if (value.Size() > 0) std::fwrite(value.Memory(), 1, size_t(value.Size()), stdout);
  return 0;
}

TMemoryStream ReadValue(const std::string& Source) {
  TMemoryStream m;
  if (Source.empty() || Source == "-") {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) m.WriteBuffer(buf, int64_t(n));
  } else {
    m.LoadFromFile(Source);
  }
  m.SetPosition(0);
  return m;
}

int Check(const std::string& File, const CliOptions& Opts) {
  const std::string full = DatabaseName(File);
  CheckPasswordWanted(full, Opts);
  kvx::TCheckReport report = kvx::CheckDatabase(full, Opts.Value("password"));
  // The component itself must then open the file and read every item.
  int read = 0;
  try {
    TKVX db;
    OpenDatabase(db, File, Opts, true, true);
    TMemoryStream value;
    if (db.Count() > 0)
      for (db.FirstItem(); !db.Eof(); db.NextItem(), ++read) db.GetItem(value);
    for (int i = 0; i < db.AdminIndex().Count(); ++i)
      db.AdminGetString(std::string(db.AdminIndex().Strings(i)));
    db.SetFileName("");
  } catch (const EKVXError& e) {
    report.Problems.push_back(std::string("the database component fails: ") + e.what());
  }
  if (!report.Problems.empty()) {
    for (const std::string& p : report.Problems) std::printf("%s\n", p.c_str());
    std::printf("%zu problem%s found\n", report.Problems.size(),
                report.Problems.size() == 1 ? "" : "s");
    return 1;
  }
  std::printf("ok\n");
  std::printf("data items\t%d\n", read);
  std::printf("admin items\t%d\n", report.AdminItems);
  std::printf("data bytes\t%lld\n", static_cast<long long>(report.DataLength));
  std::printf("unreferenced bytes\t%lld\n", static_cast<long long>(report.Unreferenced));
  std::printf("password\t%s\n", report.Protected ? "yes" : "no");
  std::printf("case-sensitive\t%s\n", report.CaseSensitive ? "yes" : "no");
  return 0;
}

}  // namespace

int CmdKvx(const CliArgs& Args) {
  // Lines end in LF and values pass unchanged on every platform.
  rtl::SetBinaryStdio();
  CliOptions opts(
      std::string(kUsage),
      "Inspects or rescues a description database (DATABASE with or without \".KVX\"):\n"
      "  dump DATABASE                 one line per index entry: kind, key, offset,\n"
      "                                size, flags (admin entries first)\n"
      "  get DATABASE KEY              the value, expanded, to standard output\n"
      "  admin DATABASE KEY            an admin value as text\n"
      "  put DATABASE KEY [FILE|-]     add or change a data item (standard input for -)\n"
      "  check DATABASE                read everything: \"ok\" and the counts, or the\n"
      "                                problems (exit 1)\n"
      "  pack DATABASE                 remove unreferenced bytes");
  opts.Option("password", "P", "the password of a protected database")
      .Option("wait", "SECONDS", "put, pack: how long to wait for another writer (default 10)")
      .Flag("compress", "put: store the value compressed");
  opts.Parse(Args);
  const auto& pos = opts.Positional();
  if (pos.size() < 2) throw EUsage("usage: vorcli " + std::string(kUsage));
  const std::string& cmd = pos[0];
  const std::string& file = pos[1];

  TKVX db;
  if (cmd == "dump") {
    opts.RequirePositional(2, 2, "kvx dump FILE [--password P]");
    OpenDatabase(db, file, opts, true, true);
    Dump(db);
  } else if (cmd == "get") {
    opts.RequirePositional(3, 3, "kvx get FILE KEY [--password P]");
    OpenDatabase(db, file, opts, true, true);
    return Get(db, pos[2]);
  } else if (cmd == "admin") {
    opts.RequirePositional(3, 3, "kvx admin FILE KEY [--password P]");
    OpenDatabase(db, file, opts, true, true);
    std::printf("%s\n", db.AdminGetString(pos[2]).c_str());
  } else if (cmd == "put") {
    opts.RequirePositional(3, 4,
                           "kvx put FILE KEY [VALUEFILE|-] [--compress] [--password P] [--wait S]");
    TMemoryStream value = ReadValue(pos.size() > 3 ? pos[3] : "-");
    PrepareWriter(db, opts);
    OpenDatabase(db, file, opts, false, false);
    db.SetCompression(opts.Has("compress"));
    ChangeAndSave(db, [&] {
      if (db.FindKey(pos[2]))
        db.ChangeItem(value);
      else
        db.AddItem(value, pos[2]);
    });
  } else if (cmd == "check") {
    opts.RequirePositional(2, 2, "kvx check FILE [--password P]");
    return Check(file, opts);
  } else if (cmd == "pack") {
    opts.RequirePositional(2, 2, "kvx pack FILE [--password P] [--wait S]");
    PrepareWriter(db, opts);
    OpenDatabase(db, file, opts, false, true);
    ChangeAndSave(db, [&] {
      try {
        db.Pack();
      } catch (const EKVXNoData&) {
        // Packed; there is only no data item to make current.
      }
    });
  } else {
    throw EUsage("unknown kvx command '" + cmd + "'; usage: vorcli " + kUsage);
  }
  return 0;
}
