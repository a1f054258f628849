/*
 * Loads a context-menu extension DLL into the test process, hands it a file selection and observes
 * the results. LoadServer resolves the exports, NewMenu gets a menu object through the class
 * factory, and Select passes it the paths in a data object. Effects that appear later, such as
 * record files, message boxes and windows, are polled for. Further helpers run programs, copy
 * files and read the registry. Interfaces obtained from the DLL must be released before it is
 * unloaded.
 */
#include "tests/shellext/Harness.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "tests/common/TestUtil.h"

namespace vorshell {

// The binary and the text form hold the same identifier and must be changed together.
const CLSID kClsid = {0x4A707266, 0x7AF7, 0x4B55, {0xAE, 0x59, 0xC3, 0xB8, 0x68, 0x8A, 0x8B, 0xF9}};
const char kClsidText[] = "{4A707266-7AF7-4B55-AE59-C3B8688A8BF9}";

std::string Env(const char* Name) {
  char buf[4096];
  DWORD n = GetEnvironmentVariableA(Name, buf, sizeof buf);
  // The call returns 0 for a missing variable and the needed size for one that does not fit; both
  // give an empty string.
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string BuildPath(const char* EnvName) { return vortest::HostPath(Env(EnvName)); }

std::string FolderOf(const std::string& Path) {
  // Without a delimiter the search gives npos, and npos + 1 wraps to 0, so the result is empty.
  // "C:\a\b.dll" gives "C:\a\".
  return Path.substr(0, Path.find_last_of("\\/") + 1);
}

bool CopyInto(const std::string& File, const std::string& Folder, const std::string& Name) {
  // The result is ignored because the folder may exist already; the copy decides. Folder must end
  // in a delimiter, as Name is appended directly.
  CreateDirectoryA(Folder.c_str(), nullptr);
  return CopyFileA(File.c_str(), (Folder + Name).c_str(), FALSE) != 0;
}

// Returns the exit code, -1 if the program did not start, or -2 if it ran past the timeout and was
// terminated.
int RunWait(const std::string& Line, DWORD TimeoutMs) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA takes a writable buffer, hence the copy.
  std::string line = Line;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  DWORD code = DWORD(-2);
  if (WaitForSingleObject(pi.hProcess, TimeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 3);
  CloseHandle(pi.hProcess);
  return int(code);
}

std::optional<std::string> RegString(HKEY Root, const std::string& Key, const char* Value) {
  char buf[1024] = {};
  // One byte of the zeroed buffer is held back, so the text ends in NUL even if the stored value
  // does not. A value over 1023 bytes fails the query and gives nullopt.
  DWORD size = sizeof buf - 1, type = 0;
  HKEY h = nullptr;
  if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
    return std::nullopt;
  LONG rc = RegQueryValueExA(h, Value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(buf);
}

bool RegKeyExists(HKEY Root, const std::string& Key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

namespace {

// A data object that offers the selection in one format, CF_HDROP in global memory. It starts with
// one reference, owned by the creator, and deletes itself on the last Release; the private
// destructor rules out instances on the stack.
class TSelection final : public IDataObject {
 public:
  TSelection(const std::vector<std::wstring>& Files, HRESULT Fail) : Files(Files), Fail(Fail) {}

  STDMETHODIMP QueryInterface(REFIID Iid, void** Obj) override {
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDataObject)) {
      *Obj = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++Refs); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, since Refs no longer exists after the delete.
    LONG n = --Refs;
    if (n == 0) delete this;
    return ULONG(n);
  }

  // A DROPFILES block: the header, then each path NUL-terminated, then one
  // more NUL; the medium owns it (released by the caller).
  STDMETHODIMP GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    // A failure code given at construction is returned for every request, which imitates a broken
    // selection.
    if (FAILED(Fail)) return Fail;
    if (Format->cfFormat != CF_HDROP || !(Format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    std::wstring list;
    for (const std::wstring& f : Files) list += f + L'\0';
    list += L'\0';
    // For "C:\a" and "C:\b" the list has 5 + 5 + 1 = 11 characters, 22 bytes after the header.
    size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!g) return E_OUTOFMEMORY;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(g));
    // The list's offset in bytes from the start of the block, not a pointer.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(g);
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = g;
    // With no release object set, ReleaseStgMedium frees the memory itself.
    Medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  ~TSelection() = default;
  std::vector<std::wstring> Files;
  HRESULT Fail;
  LONG Refs = 1;
};

template <class F>
void Resolve(HMODULE M, const char* Name, F& Fn) {
  // A missing export leaves Fn null, which Loaded() then reports.
  Fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(M, Name)));
}

}  // namespace

IDataObject* NewSelection(const std::vector<std::wstring>& Files, HRESULT Fail) {
  return new TSelection(Files, Fail);
}

bool TServer::Loaded() const {
  return Module && GetClassObject && CanUnloadNow && RegisterServer && UnregisterServer && Install;
}

TServer LoadServer(const std::string& DllPath) {
  TServer s;
  s.Module = LoadLibraryA(DllPath.c_str());
  if (!s.Module) return s;
  Resolve(s.Module, "DllGetClassObject", s.GetClassObject);
  Resolve(s.Module, "DllCanUnloadNow", s.CanUnloadNow);
  Resolve(s.Module, "DllRegisterServer", s.RegisterServer);
  Resolve(s.Module, "DllUnregisterServer", s.UnregisterServer);
  Resolve(s.Module, "DllInstall", s.Install);
  return s;
}

// The caller owns the returned menu. The factory is needed only for the creation and is released
// at once; null means that some step failed.
IContextMenu* NewMenu(const TServer& Server) {
  IClassFactory* factory = nullptr;
  if (!Server.Loaded() ||
      FAILED(Server.GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return nullptr;
  IContextMenu* menu = nullptr;
  factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu));
  factory->Release();
  return menu;
}

// The selection is released as soon as Initialize returns, so an extension that wants it longer
// must hold its own reference.
HRESULT Select(IContextMenu* Menu, const std::vector<std::wstring>& Files) {
  IShellExtInit* init = nullptr;
  HRESULT hr = Menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
  if (FAILED(hr)) return hr;
  IDataObject* data = NewSelection(Files);
  hr = init->Initialize(nullptr, data, nullptr);
  data->Release();
  init->Release();
  return hr;
}

namespace {

std::vector<std::string> RecordFiles(const std::string& Folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((Folder + "records\\*.txt").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(Folder + "records\\" + fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  // The search promises no order, so the names are sorted to make the sequence of records
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void ClearRecords(const std::string& Folder) {
  for (const std::string& f : RecordFiles(Folder)) DeleteFileA(f.c_str());
}

std::vector<TRecord> WaitForRecords(const std::string& Folder, DWORD TimeoutMs) {
  // Waiting ends with the first file found. A timeout of 120 sleeps at 0, 50 and 100, thus 150 ms;
  // if nothing came, the result is empty.
  for (DWORD waited = 0; RecordFiles(Folder).empty() && waited < TimeoutMs; waited += 50) Sleep(50);
  std::vector<TRecord> records;
  for (const std::string& f : RecordFiles(Folder)) {
    std::string text = vortest::ReadText(f), lines[4];
    for (std::string& l : lines) {
      size_t end = text.find('\n');
      // Without a newline the rest of the text is taken and the following fields stay empty; lines
      // after the fourth are dropped.
      l = text.substr(0, end);
      text = end == std::string::npos ? std::string() : text.substr(end + 1);
    }
    records.push_back({lines[0], lines[1], lines[2], lines[3]});
  }
  return records;
}

// The thread keeps this pointer, so the watcher must stay at its address until Seen() or the
// destructor has ended the thread.
TBoxWatcher::TBoxWatcher() { Thread = CreateThread(nullptr, 0, &Watch, this, 0, nullptr); }

TBoxWatcher::~TBoxWatcher() { Seen(); }

// The first call stops the thread and waits for it, so Boxes is read without a lock; later calls
// return the same list.
std::vector<TBoxWatcher::TBox> TBoxWatcher::Seen() {
  if (Thread) {
    InterlockedExchange(&Stop, 1);
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
  }
  return Boxes;
}

DWORD WINAPI TBoxWatcher::Watch(void* Self) {
  auto* me = static_cast<TBoxWatcher*>(Self);
  // Exchanging 0 for 0 changes nothing and serves as an atomic read of Stop.
  while (!InterlockedCompareExchange(&me->Stop, 0, 0)) {
    HWND box = nullptr;
    // "#32770" is the system's dialog class. Each search continues after the previous box; once
    // that one is destroyed the call returns null, and the outer loop starts again from the top.
    while ((box = FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
      DWORD pid = 0;
      GetWindowThreadProcessId(box, &pid);
      if (pid != GetCurrentProcessId() || !IsWindowVisible(box)) continue;
      char caption[256] = {}, text[1024] = {};
      GetWindowTextA(box, caption, sizeof caption);
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text
      me->Boxes.push_back({caption, text, GetWindow(box, GW_OWNER)});
      // Posted, not sent, so the watcher does not wait for the box's thread to handle it.
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      Sleep(200);  // let it close before looking again
    }
    Sleep(50);
  }
  return 0;
}

namespace {

// Carries the search terms into the enumeration callback and the match back out. A Pid of 0
// accepts windows of any process.
struct TFind {
  const char* Class;
  const std::string* Title;
  DWORD Pid;
  HWND Found;
};

BOOL CALLBACK FindWindowIn(HWND Window, LPARAM Param) {
  auto* f = reinterpret_cast<TFind*>(Param);
  char cls[256] = {}, title[1024] = {};
  GetClassNameA(Window, cls, sizeof cls);
  GetWindowTextA(Window, title, sizeof title);
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  if (IsWindowVisible(Window) && (!f->Pid || f->Pid == pid) && *f->Title == title &&
      std::strcmp(cls, f->Class) == 0) {
    f->Found = Window;
    // FALSE ends the enumeration at the first match and makes EnumWindows itself return FALSE, so
    // the caller tests Found instead.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND WaitForWindow(const char* Class, const std::string& Title, DWORD TimeoutMs, DWORD Pid) {
  // A timeout of 250 looks at 0, 100 and 200 ms; a timeout of 0 does not look at all.
  for (DWORD waited = 0; waited < TimeoutMs; waited += 100) {
    TFind f{Class, &Title, Pid, nullptr};
    EnumWindows(FindWindowIn, reinterpret_cast<LPARAM>(&f));
    if (f.Found) return f.Found;
    Sleep(100);
  }
  return nullptr;
}

std::string WindowProgram(HWND Window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p) return std::string();
  char path[MAX_PATH + 1] = {};
  // Goes in as the room in characters and comes back as the path's length without the NUL.
  DWORD size = MAX_PATH;
  BOOL ok = QueryFullProcessImageNameA(p, 0, path, &size);
  CloseHandle(p);
  return ok ? std::string(path, size) : std::string();
}

}  // namespace vorshell
