// vor.exe entry: the tool window on the target named by argument 1 of the
// wide command line (split by the system's rules, in the ANSI code page);
// the process exits with code 0 when the window has closed.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "app/Database.h"
#include "app/Main.h"
#include "app/win32/SetupMode.h"
#include "app/win32/WinView.h"
#include "rtl/Shell.h"

namespace {

// Argument 1 in the ANSI code page. No best-fit mapping: a character the
// code page lacks becomes "?", never a look-alike letter that could name
// another file; Lossy tells that this happened.
TVorStart StartFromCommandLine() {
  TVorStart start;
  start.LookupCacheFolder = LookupCacheFolder();
  std::vector<std::wstring> args = rtl::SplitCommandLine(std::wstring(GetCommandLineW()));
  if (args.size() < 2) return start;
  start.HasArgument = true;
  const std::wstring& w = args[1];
  if (w.empty()) return start;
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), nullptr, 0,
                              nullptr, &lossy);
  std::string a(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), a.data(), n, nullptr,
                        &lossy);
  start.Argument = a;
  start.ArgumentLossy = lossy != FALSE;
  return start;
}

// DLLs come from the system folder and the program's own load list only,
// never from the current folder or the folder of the executable, where a
// downloaded kit lies with whatever was planted beside it.
void RestrictDllSearch() {
  using TSetDefault = BOOL(WINAPI*)(DWORD);
  auto set = reinterpret_cast<TSetDefault>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryA("");
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  if (vor::RunSetupMode()) return 0;
  OleInitialize(nullptr);
  int code = 1;
  {
    TWinView view(inst);
    if (view.Create()) {
      TfrmVor form(view, StartFromCommandLine());
      code = view.Run(form);
    }
  }
  OleUninitialize();
  return code;
}
