// TContextMenu: the shell's context-menu handler that adds "&Vorendo?" for
// exactly one selected file or folder and starts vor.exe on it.
//
// Contract with the shell: one object per context-menu request, called on
// the thread that created it (apartment-threaded): Initialize, then
// QueryContextMenu, possibly GetCommandString and InvokeCommand, then the
// last Release. Each live object holds one module lock.
#pragma once

#include <windows.h>

#include <shlobj.h>

namespace vorc {

class TContextMenu final : public IShellExtInit, public IContextMenu {
 public:
  // The class table's creation function.
  static HRESULT CreateInstance(REFIID Iid, void** Obj);

  // IUnknown (one count for both interfaces).
  STDMETHODIMP QueryInterface(REFIID Iid, void** Obj) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IShellExtInit
  STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* DataObject,
                          HKEY hKeyProgID) override;

  // IContextMenu
  STDMETHODIMP QueryContextMenu(HMENU Menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                UINT uFlags) override;
  STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* CommandInfo) override;
  STDMETHODIMP GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pwReserved, CHAR* pszName,
                                UINT cchMax) override;

  // The one selected item as the shell gave it (ANSI, NUL-terminated);
  // empty until Initialize succeeds.
  char SelectedFile[MAX_PATH + 1] = {};

 private:
  TContextMenu();
  ~TContextMenu();
  LONG Refs = 1;
};

}  // namespace vorc
