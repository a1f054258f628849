// The in-process COM server frame of VorC: the class table, one generic
// class factory, the module count and the registration rows.
//
// Invariants:
//  1. ModuleCount() is the number of live objects (of every class and of the
//     factories) plus the outstanding IClassFactory::LockServer(TRUE) calls;
//     DllCanUnloadNow answers S_OK only when it is 0.
//  2. Every registry key the server writes comes from one row table, so that
//     registration and unregistration cannot drift apart; unregistering a
//     server that is not (or only partly) registered succeeds.
#pragma once

#include <windows.h>

namespace vorc {

// The one class the server offers. The same value is written by the
// installation script (install/Vor.INF) for the shell's handler keys.
// {4A707266-7AF7-4B55-AE59-C3B8688A8BF9}
extern const CLSID CLSID_VorContextMenu;

// Creates a new object of a class and returns its interface Iid in *Obj.
using TCreateInstance = HRESULT (*)(REFIID Iid, void** Obj);

void ModuleLock();
void ModuleUnlock();
LONG ModuleCount();

// The library's own module handle (set when the library is loaded).
HMODULE ThisModule();

}  // namespace vorc
