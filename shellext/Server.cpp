// The COM server frame: class table, generic class factory, module count,
// the exported entry points and the registration rows.
#include "shellext/Server.h"

#include <iterator>
#include <new>
#include <string>

#include "shellext/VorCM.h"

namespace vorc {

const CLSID CLSID_VorContextMenu = {
    0x4A707266, 0x7AF7, 0x4B55, {0xAE, 0x59, 0xC3, 0xB8, 0x68, 0x8A, 0x8B, 0xF9}};

namespace {

HMODULE Module = nullptr;
LONG Count = 0;

struct TClassRow {
  const CLSID* Clsid;
  const char* Description;
  TCreateInstance Create;
};

const TClassRow kClasses[] = {
    {&CLSID_VorContextMenu, "Vorendo? Context Menu Extension", &TContextMenu::CreateInstance},
};

// One factory type serves every row of the class table.
class TClassFactory final : public IClassFactory {
 public:
  explicit TClassFactory(TCreateInstance Create) : Create(Create) { ModuleLock(); }

  STDMETHODIMP QueryInterface(REFIID Iid, void** Obj) override {
    if (!Obj) return E_POINTER;
    if (!IsEqualIID(Iid, IID_IUnknown) && !IsEqualIID(Iid, IID_IClassFactory)) {
      *Obj = nullptr;
      return E_NOINTERFACE;
    }
    *Obj = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&Refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&Refs);
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP CreateInstance(IUnknown* Outer, REFIID Iid, void** Obj) override {
    if (!Obj) return E_POINTER;
    *Obj = nullptr;
    if (Outer) return CLASS_E_NOAGGREGATION;
    return Create(Iid, Obj);
  }
  STDMETHODIMP LockServer(BOOL Lock) override {
    if (Lock)
      ModuleLock();
    else
      ModuleUnlock();
    return S_OK;
  }

 private:
  ~TClassFactory() { ModuleUnlock(); }
  TCreateInstance Create;
  LONG Refs = 1;
};

std::string GuidText(const GUID& g) {
  char s[40];
  wsprintfA(s, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
            g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
            g.Data4[7]);
  return s;
}

std::string ModulePath() {
  char path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(Module, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

// Registration rows, relative to the classes root; "@" is the class key
// ("CLSID\{...}"). A row without a value name sets the key's default value.
enum class TData { Description, ModulePath, Apartment };
struct TRegRow {
  const char* Key;
  const char* Value;
  TData Data;
};
const TRegRow kRegRows[] = {
    {"@", nullptr, TData::Description},
    {"@\\InprocServer32", nullptr, TData::ModulePath},
    // The shell uses its extensions from single-threaded apartments.
    {"@\\InprocServer32", "ThreadingModel", TData::Apartment},
};

std::string RowKey(const TRegRow& Row, const TClassRow& Class) {
  std::string key = Row.Key;
  return "CLSID\\" + GuidText(*Class.Clsid) + key.substr(1);
}

std::string RowData(const TRegRow& Row, const TClassRow& Class) {
  switch (Row.Data) {
    case TData::Description: return Class.Description;
    case TData::ModulePath: return ModulePath();
    case TData::Apartment: return "Apartment";
  }
  return std::string();
}

// The classes root of the machine (HKEY_CLASSES_ROOT) or of the current
// user (HKEY_CURRENT_USER\Software\Classes).
struct TRoot {
  HKEY Key;
  const char* Prefix;
};
const TRoot kMachine = {HKEY_CLASSES_ROOT, ""};
const TRoot kUser = {HKEY_CURRENT_USER, "Software\\Classes\\"};

HRESULT Register(const TRoot& Root) {
  for (const TClassRow& c : kClasses) {
    for (const TRegRow& r : kRegRows) {
      std::string key = Root.Prefix + RowKey(r, c), data = RowData(r, c);
      if (data.empty()) return E_FAIL;
      HKEY h = nullptr;
      if (RegCreateKeyExA(Root.Key, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                          nullptr) != ERROR_SUCCESS)
        return E_FAIL;
      LONG rc = RegSetValueExA(h, r.Value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               DWORD(data.size() + 1));
      RegCloseKey(h);
      if (rc != ERROR_SUCCESS) return E_FAIL;
    }
  }
  return S_OK;
}

// Deletes the rows' keys, the deepest first; a key that is already gone
// counts as deleted, so unregistering twice succeeds.
HRESULT Unregister(const TRoot& Root) {
  HRESULT hr = S_OK;
  for (const TClassRow& c : kClasses) {
    for (size_t i = std::size(kRegRows); i-- > 0;) {
      if (i + 1 < std::size(kRegRows) && std::string(kRegRows[i].Key) == kRegRows[i + 1].Key)
        continue;  // the same key as the row after it, deleted already
      std::string key = Root.Prefix + RowKey(kRegRows[i], c);
      LONG rc = RegDeleteKeyA(Root.Key, key.c_str());
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) hr = E_FAIL;
    }
  }
  return hr;
}

}  // namespace

void ModuleLock() { InterlockedIncrement(&Count); }
void ModuleUnlock() { InterlockedDecrement(&Count); }
LONG ModuleCount() { return InterlockedCompareExchange(&Count, 0, 0); }
HMODULE ThisModule() { return Module; }

}  // namespace vorc

using namespace vorc;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) {
    Module = Instance;
    DisableThreadLibraryCalls(Instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID Clsid, REFIID Iid, void** Obj) {
  if (!Obj) return E_POINTER;
  *Obj = nullptr;
  for (const TClassRow& c : kClasses) {
    if (!IsEqualCLSID(Clsid, *c.Clsid)) continue;
    auto* factory = new (std::nothrow) TClassFactory(c.Create);
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(Iid, Obj);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return ModuleCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return Register(kMachine); }
STDAPI DllUnregisterServer() { return Unregister(kMachine); }

// regsvr32 /n /i:user registers for the current user only (no administrator
// rights needed); /i alone, or an empty command, stands for the machine.
STDAPI DllInstall(BOOL Install, LPCWSTR CmdLine) {
  const TRoot* root = nullptr;
  if (!CmdLine || !*CmdLine)
    root = &kMachine;
  else if (lstrcmpiW(CmdLine, L"user") == 0)
    root = &kUser;
  else
    return E_INVALIDARG;
  return Install ? Register(*root) : Unregister(*root);
}

}  // extern "C"
