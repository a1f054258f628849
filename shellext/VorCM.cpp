#include "shellext/VorCM.h"

#include <shellapi.h>

#include <cstring>
#include <new>
#include <string>

#include "rtl/Shell.h"
#include "shellext/Server.h"

namespace vorc {
namespace {

const char kMenuText[] = "&Vorendo?";
const char kHelpText[] = "Get and manage selected file description.";
const wchar_t kHelpTextW[] = L"Get and manage selected file description.";
// The language-independent name of the command, for callers that ask for it.
const char kVerb[] = "vorendo";
const wchar_t kVerbW[] = L"vorendo";
const char kProgram[] = "vor.exe";

// Copies Text into a buffer of Cch characters, cut to fit, always
// terminated (nothing is written when Cch is 0).
template <class C>
void CopyCut(C* To, UINT Cch, const C* Text) {
  if (!To || Cch == 0) return;
  UINT i = 0;
  for (; i + 1 < Cch && Text[i]; ++i) To[i] = Text[i];
  To[i] = C(0);
}

// vor.exe beside this library, so that the program search (which tries the
// calling process's current folder first) can never pick up another one.
std::string ProgramPath() {
  char module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(ThisModule(), module, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::string path(module, n);
  return path.substr(0, path.find_last_of("\\/") + 1) + kProgram;
}

}  // namespace

HRESULT TContextMenu::CreateInstance(REFIID Iid, void** Obj) {
  auto* menu = new (std::nothrow) TContextMenu;
  if (!menu) return E_OUTOFMEMORY;
  HRESULT hr = menu->QueryInterface(Iid, Obj);
  menu->Release();
  return hr;
}

TContextMenu::TContextMenu() { ModuleLock(); }
TContextMenu::~TContextMenu() { ModuleUnlock(); }

STDMETHODIMP TContextMenu::QueryInterface(REFIID Iid, void** Obj) {
  if (!Obj) return E_POINTER;
  if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IShellExtInit))
    *Obj = static_cast<IShellExtInit*>(this);
  else if (IsEqualIID(Iid, IID_IContextMenu))
    *Obj = static_cast<IContextMenu*>(this);
  else {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TContextMenu::AddRef() { return ULONG(InterlockedIncrement(&Refs)); }

STDMETHODIMP_(ULONG) TContextMenu::Release() {
  LONG n = InterlockedDecrement(&Refs);
  if (n == 0) delete this;
  return ULONG(n);
}

STDMETHODIMP TContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* DataObject, HKEY) {
  if (!DataObject) return E_FAIL;
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  HRESULT hr = DataObject->GetData(&format, &medium);
  if (FAILED(hr)) return hr;
  hr = E_FAIL;
  SelectedFile[0] = '\0';
  auto drop = static_cast<HDROP>(medium.hGlobal);
  // Exactly one item; a longer path than the field holds is refused rather
  // than cut, since a cut path may name another file.
  if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 1 &&
      DragQueryFileA(drop, 0, nullptr, 0) <= MAX_PATH &&
      DragQueryFileA(drop, 0, SelectedFile, sizeof SelectedFile) > 0)
    hr = S_OK;
  ReleaseStgMedium(&medium);
  return hr;
}

STDMETHODIMP TContextMenu::QueryContextMenu(HMENU Menu, UINT indexMenu, UINT idCmdFirst, UINT,
                                            UINT uFlags) {
  // A request for the default command only: ours is never the default.
  if (uFlags & CMF_DEFAULTONLY) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
  InsertMenuA(Menu, indexMenu, MF_STRING | MF_BYPOSITION, idCmdFirst, kMenuText);
  return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
}

STDMETHODIMP TContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* CommandInfo) {
  if (!CommandInfo) return E_INVALIDARG;
  if (HIWORD(reinterpret_cast<UINT_PTR>(CommandInfo->lpVerb)) != 0) return E_FAIL;
  if (LOWORD(reinterpret_cast<UINT_PTR>(CommandInfo->lpVerb)) != 0) return E_INVALIDARG;

  // The program by its full path (no search at all) and the selection by the
  // rules vor.exe splits its command line with, so a path with blanks and a
  // drive root ("C:\") both arrive whole.
  std::string program = ProgramPath();
  std::string line = rtl::QuotedArgument(program) + " " + rtl::QuotedArgument(SelectedFile);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = WORD(CommandInfo->nShow);
  PROCESS_INFORMATION pi = {};
  bool started = !program.empty() && CreateProcessA(program.c_str(), line.data(), nullptr, nullptr,
                                                    FALSE, 0, nullptr, nullptr, &si, &pi);
  if (started) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else if (!(CommandInfo->fMask & CMIC_MASK_FLAG_NO_UI)) {
    MessageBoxA(CommandInfo->hwnd, "Error executing VOR.", "Error", MB_ICONERROR);
  }
  return S_OK;
}

STDMETHODIMP TContextMenu::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, CHAR* pszName,
                                            UINT cchMax) {
  if (idCmd != 0) return E_INVALIDARG;
  auto* wide = reinterpret_cast<wchar_t*>(pszName);
  switch (uType) {
    case GCS_HELPTEXTW: CopyCut(wide, cchMax, kHelpTextW); return S_OK;
    case GCS_HELPTEXTA: CopyCut(pszName, cchMax, kHelpText); return S_OK;
    case GCS_VERBW: CopyCut(wide, cchMax, kVerbW); return S_OK;
    case GCS_VERBA: CopyCut(pszName, cchMax, kVerb); return S_OK;
    case GCS_VALIDATEA:
    case GCS_VALIDATEW: return S_OK;  // command 0 exists
  }
  return E_INVALIDARG;
}

}  // namespace vorc
