// Helpers of the database tests: KVX files built byte by byte (so a test can
// make exactly the file it needs, sound or damaged), and a private
// temporary folder that the working files go to.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvx/Cipher.h"
#include "kvx/KVX.h"
#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "tests/common/TestUtil.h"

namespace kvxtest {

struct Entry {
  std::string key;
  int32_t offset;
  int32_t size;
  uint32_t flags;
};

inline void PutU32(std::string& s, uint32_t v) {
  uint8_t b[4];
  rtl::PutU32(b, v);
  s.append(reinterpret_cast<char*>(b), 4);
}

inline std::string U32Bytes(uint32_t v) {
  std::string s;
  PutU32(s, v);
  return s;
}

// The index section for Entries, in the order given.
inline std::string IndexSection(const std::vector<Entry>& Entries) {
  std::string s;
  PutU32(s, uint32_t(Entries.size()));
  for (const Entry& e : Entries) {
    s += e.key;
    s.push_back('\0');
    PutU32(s, uint32_t(e.offset));
    PutU32(s, uint32_t(e.size));
    PutU32(s, e.flags);
  }
  return s;
}

// A whole database file; protected with Password when it is not empty.
inline std::string KvxFile(const std::string& Data, const std::string& Index,
                           const std::string& Password = "") {
  std::string s("KVX\0", 4), d = Data, i = Index;
  if (!Password.empty()) {
    s.append("KPW\0", 4);
    kvx::TSha1Digest check = kvx::PasswordCheckValue(Password);
    s.append(reinterpret_cast<const char*>(check.data()), check.size());
    kvx::TCipherKey key = kvx::PasswordKey(Password);
    kvx::TSectionCipher cd(key, int64_t(d.size()));
    cd.Process(reinterpret_cast<uint8_t*>(d.data()), d.size());
    kvx::TSectionCipher ci(key, int64_t(i.size()));
    ci.Process(reinterpret_cast<uint8_t*>(i.data()), i.size());
  }
  PutU32(s, uint32_t(d.size()));
  s += d;
  s.append("KIX\0", 4);
  PutU32(s, uint32_t(i.size()));
  s += i;
  return s;
}

inline TMemoryStream Stream(const std::string& s) {
  TMemoryStream m;
  m.WriteBuffer(s.data(), int64_t(s.size()));
  m.SetPosition(0);
  return m;
}

inline void Add(TKVX& db, const std::string& key, const std::string& value) {
  TMemoryStream m = Stream(value);
  db.AddItem(m, key);
}

// The value under key, which must exist.
inline std::string Get(TKVX& db, const std::string& key) {
  if (!db.FindKey(key)) return "<missing " + key + ">";
  return db.ItemAsString();
}

// The message of the E that Op throws; "<none>" when it throws nothing and
// "<other: ...>" for another exception.
template <class E, class F>
std::string ErrorOf(F&& Op) {
  try {
    Op();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("<other: ") + e.what() + ">";
  }
  return "<none>";
}

inline void WriteFile(const std::string& Path, const std::string& Bytes) {
  vortest::WriteBytes(Path, Bytes.data(), Bytes.size());
}

inline std::string ReadFile(const std::string& Path) { return vortest::ReadText(Path); }

// Points the system's temporary folder at a scratch folder for the test's
// lifetime, so the working files a test leaves behind can be counted.
class TempFolderScope {
 public:
  TempFolderScope() : old_(Get()) { Set(dir_.path()); }
  ~TempFolderScope() { Set(old_); }
  const std::string& path() const { return dir_.path(); }
  // Files (not folders) in the folder whose names start with Prefix ("" for
  // all).
  int CountFiles(const std::string& Prefix = "") const {
    int n = 0;
    rtl::ForEachEntry(dir_.path() + "*", [&](const rtl::TSearchRec& r) {
      if (!(r.Attr & rtl::faDirectory) && r.Name.compare(0, Prefix.size(), Prefix) == 0) ++n;
      return true;
    });
    return n;
  }

 private:
#ifdef _WIN32
  static constexpr const char* kVar = "TMP";
  static std::string Get() {
    const char* v = std::getenv(kVar);
    return v ? v : "";
  }
  static void Set(const std::string& v) { _putenv_s(kVar, v.c_str()); }
#else
  static constexpr const char* kVar = "TMPDIR";
  static std::string Get() {
    const char* v = std::getenv(kVar);
    return v ? v : "";
  }
  static void Set(const std::string& v) {
    if (v.empty())
      unsetenv(kVar);
    else
      setenv(kVar, v.c_str(), 1);
  }
#endif
  vortest::ScratchDir dir_;
  std::string old_;
};

}  // namespace kvxtest
