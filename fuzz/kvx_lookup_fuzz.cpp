// Opens arbitrary bytes as a database file read-only twice: once answering
// lookups from the walked index section, once from the loaded key lists.
// Both must accept or refuse the file alike (the same message) and answer
// every lookup alike: each stored key, its other letter cases, and keys cut
// from the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvx/KVX.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"

static const std::string& DatabasePath() {
  static const std::string* path = [] {
    auto* p = new std::string(rtl::MakeWorkFile("FZL"));
    if (p->empty()) std::abort();
    std::atexit([] { rtl::RemoveFile(DatabasePath()); });
    return p;
  }();
  return *path;
}

// The session's answer for Key, errors included.
static std::string Answer(TKVX& Db, const std::string& Key) {
  std::string a;
  try {
    if (Db.FindKey(Key)) {
      a = "item " + Db.CurrentKey() + "=" + Db.ItemAsString();
    } else {
      a = "none";
    }
  } catch (const EKVXError& e) {
    a = std::string("error ") + e.what();
  }
  try {
    a += Db.AdminExists(Key) ? " admin " + Db.AdminGetString(Key) : " no admin";
  } catch (const EKVXError& e) {
    a += std::string(" error ") + e.what();
  }
  return a;
}

static std::string OpenError(TKVX& Db, const std::string& Path) {
  try {
    Db.SetFileName(Path);
  } catch (const EKVXError& e) {
    return e.what();
  }
  return "";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = DatabasePath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TKVX lazy, loaded;
  lazy.SetReadOnly(true);
  loaded.SetReadOnly(true);
  loaded.SetLazyIndex(false);
  if (OpenError(lazy, path) != OpenError(loaded, path)) std::abort();
  if (!loaded.Active()) return 0;
  std::vector<std::string> keys;
  for (const TIndexList* list : {&loaded.DataIndex(), &loaded.AdminIndex()})
    for (int i = 0; i < list->Count() && i < 32; ++i) {
      const std::string k(list->Strings(i));
      keys.push_back(k);
      keys.push_back(rtl::AnsiUpperCase(k));
      keys.push_back(rtl::AnsiLowerCase(k));
    }
  for (size_t at = 0; at + 8 <= size && keys.size() < 256; at += 7)
    keys.emplace_back(reinterpret_cast<const char*>(data) + at, 1 + data[at] % 8);
  keys.push_back("KVXCaseSensitive");
  for (const std::string& k : keys)
    if (Answer(lazy, k) != Answer(loaded, k)) std::abort();
  if (lazy.Count() != loaded.Count() || lazy.CaseSensitive() != loaded.CaseSensitive())
    std::abort();
  lazy.SetFileName("");
  loaded.SetFileName("");
  return 0;
}
