// Opens arbitrary bytes as a database file, read-only, walks every data item
// and reads every value (data and admin, compressed ones expanded), closes,
// then runs the full check over the same file. A file that is not sound
// must fail with an EKVXError, never read or write out of bounds, and leave
// no working file behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvx/KVX.h"
#include "kvx/KVXCheck.h"
#include "rtl/FileSys.h"

// One database file per process, in the temporary folder, removed at exit
// (the name lives on the heap so that it outlasts the exit handler).
static const std::string& DatabasePath() {
  static const std::string* path = [] {
    auto* p = new std::string(rtl::MakeWorkFile("FZK"));
    if (p->empty()) std::abort();
    std::atexit([] { rtl::RemoveFile(DatabasePath()); });
    return p;
  }();
  return *path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = DatabasePath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TKVX db;
  db.SetReadOnly(true);
  db.SetCacheSize(4096);
  // Seeds made with this password reach the enciphered sections.
  db.OnDemandPassword = [](TObject*, TPassword& p) { p = "pw"; };
  try {
    db.SetFileName(path);
    TMemoryStream value;
    if (db.Count() > 0) {
      for (db.FirstItem(); !db.Eof(); db.NextItem()) {
        try {
          db.GetItem(value);
          db.ItemSize();
        } catch (const EKVXError&) {
        }
      }
    }
    const TIndexList& admin = db.AdminIndex();
    for (int i = 0; i < admin.Count(); ++i) {
      try {
        db.AdminGetString(TKey(admin.Strings(i)));
      } catch (const EKVXError&) {
      }
    }
    db.SetFileName("");
  } catch (const EKVXError&) {
  }
  if (db.Active()) std::abort();  // a read-only close cannot fail
  try {
    kvx::CheckDatabase(path, "pw");
  } catch (const EKVXError&) {
  }
  return 0;
}
