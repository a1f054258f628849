// Drives the database component through a sequence of operations read from
// the input (adds, changes, deletes, admin items, packs, a bulk load in
// descending key order, a save by a second component, closes and reopens),
// each possibly with one file operation made to fail, and checks it against
// a plain map after every failure and at every reopen. Every operation is
// all-or-nothing: one that fails leaves the items as they were; a save
// never loses an item; every saved file passes the full check.
// Every save is flushed to the device: with TMPDIR naming a folder on a
// memory file system it runs several times faster.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "kvx/KVX.h"
#include "kvx/KVXCheck.h"
#include "rtl/Fault.h"

namespace {

// Keys of lower-case letters and digits: equal only when identical under
// every collation, and ordered alike.
using TModel = std::map<std::string, std::string>;

struct TInput {
  const uint8_t* p;
  size_t left;
  uint8_t Next() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
};

std::string Value(uint32_t Seed, size_t Length) {
  std::string v(Length, '\0');
  for (size_t i = 0; i < Length; ++i) v[i] = char('a' + (Seed + i * 7) % 26);
  return v;
}

void Check(bool Ok) {
  if (!Ok) std::abort();
}

// The component holds exactly the model's items.
void Verify(TKVX& Db, const TModel& Data, const TModel& Admin) {
  Check(Db.Count() == int(Data.size()));
  TMemoryStream v;
  for (const auto& [key, value] : Data) {
    Check(Db.FindKey(key));
    v.Clear();
    Db.GetItem(v);
    Check(std::string(reinterpret_cast<const char*>(v.Memory()), size_t(v.Size())) == value);
  }
  Check(Db.AdminIndex().Count() == int(Admin.size()));
  for (const auto& [key, value] : Admin) Check(Db.AdminGetString(key) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TFuzzScratch scratch("FZO");
  scratch.Begin();
  const std::string path = scratch.Path("Ops.KVX");
  TInput in{data, size};
  TModel model, admin;
  uint32_t serial = 0;
  bool bulkDone = false;
  {
    TKVX db;
    db.BeforeOverWrite = [](TObject*, bool& Ok) { Ok = true; };
    db.SetFileName(path);
    for (int steps = 0; in.left > 0 && steps < 64; ++steps) {
      const uint8_t op = in.Next();
      const uint8_t arg = in.Next();
      const std::string key = "k" + std::to_string(arg % 48);
      const std::string value = Value(++serial, size_t(in.Next()) * 4);
      rtl::FaultHook old;
      const bool faulty = (op & 0x80) != 0;
      if (faulty) {
        static const rtl::FaultPoint points[] = {rtl::FaultPoint::Create,  rtl::FaultPoint::Open,
                                                 rtl::FaultPoint::Write,   rtl::FaultPoint::Flush,
                                                 rtl::FaultPoint::Replace, rtl::FaultPoint::Rename,
                                                 rtl::FaultPoint::Copy};
        old = rtl::FailNth(points[(arg >> 4) % 7], 1 + (arg & 3));
      }
      TModel newModel = model, newAdmin = admin;
      bool reopen = false;
      try {
        TMemoryStream stream;
        stream.WriteBuffer(value.data(), int64_t(value.size()));
        switch ((op & 0x7F) % 10) {
          case 0:
            if (model.count(key)) break;
            db.AddItem(stream, key);
            newModel[key] = value;
            break;
          case 1:
            if (!db.FindKey(key)) break;
            db.ChangeItem(stream);
            newModel[key] = value;
            break;
          case 2:
            if (!db.FindKey(key)) break;
            newModel.erase(key);
            try {
              db.DeleteItem();
            } catch (const EKVXNoData&) {
              Check(newModel.empty());  // the last item went
            }
            break;
          case 3:
            db.AdminSetString("a" + key, value);
            newAdmin["a" + key] = value;
            break;
          case 4:
            if (!admin.count("a" + key)) break;
            db.AdminDelete("a" + key);
            newAdmin.erase("a" + key);
            break;
          case 5: try { db.Pack();
            } catch (const EKVXNoData&) {
              Check(model.empty());
            }
            break;
          case 6:
            reopen = true;
            db.SetFileName("");
            break;
          case 7: {
            // Enough values, written against key order, to be saved anew.
            if (bulkDone) break;
            bulkDone = true;
            const int n = TKVX::kScatterMinItems + 64;
            for (int i = n - 1; i >= 0; --i) {
              char k[16];
              std::snprintf(k, sizeof k, "b%05d", i);
              std::string v = Value(uint32_t(i), size_t(arg) * 4 + size_t(i % 5));
              TMemoryStream s;
              s.WriteBuffer(v.data(), int64_t(v.size()));
              db.AddItem(s, k);
              model[k] = v;  // each add stands on its own
              newModel[k] = v;
            }
            break;
          }
          case 8: db.SetCacheSize(int(arg) * 64); break;
          case 9: {
            // Another component saves the file as our open found it. Our
            // session still shows what it opened; unchanged, it closes
            // without a save and the reopen sees the other's item; changed,
            // its save overwrites the other's (BeforeOverWrite allows it).
            if (faulty) break;
            {
              TKVX other;
              other.SetFileName(path);
              if (!other.FindKey("zother")) {
                TMemoryStream s;
                s.WriteBuffer("o", 1);
                other.AddItem(s, "zother");
              }
              other.SetFileName("");
            }
            Verify(db, model, admin);
            if (!db.Modified()) {
              db.SetFileName("");
              reopen = true;
              newModel["zother"] = "o";
            }
            break;
          }
        }
        if (faulty) rtl::SetFaultHook(old);
        model = newModel;
        admin = newAdmin;
      } catch (const EKVXError&) {
        if (faulty) rtl::SetFaultHook(old);
        if (!faulty) std::abort();  // only an injected failure may fail
        if (!db.Active()) {
          // The reopen failed after a good close: the file holds the model.
          reopen = true;
        } else {
          Verify(db, model, admin);  // nothing changed
          continue;
        }
      }
      if (reopen) {
        if (db.Active()) std::abort();
        kvx::TCheckReport report = kvx::CheckDatabase(path, "");
        Check(report.Problems.empty());
        db.SetFileName(path);
        Verify(db, model, admin);
      }
    }
    db.SetFileName("");
  }
  kvx::TCheckReport report = kvx::CheckDatabase(path, "");
  Check(report.Problems.empty());
  Check(report.DataItems == int(model.size()));
  scratch.End();
  return 0;
}
