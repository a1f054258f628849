#include "app/win32/SetupMode.h"

#include <windows.h>

#include <string>
#include <vector>

#include "rtl/Shell.h"

namespace vor {
namespace {

// The installer's folder: rundll32 comes from the system folder by its full
// path, never through the program search, which looks in the folder of this
// program first (where a downloaded kit lies, and anything planted beside
// it). A 32-bit SETUP.EXE on 64-bit Windows starts the 64-bit installer
// (Sysnative names the real system folder there), so that the machine gets
// the 64-bit programs and extension.
std::string SystemFolder() {
  char dir[MAX_PATH + 1] = {};
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
    UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::string(dir, n) + "\\Sysnative\\";
  }
  UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(dir, n) + "\\" : std::string();
}

}  // namespace

bool RunSetupMode() {
  if (rtl::SplitCommandLine(std::wstring(GetCommandLineW())).size() > 1) return false;
  char module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  std::string path(module, n);
  size_t cut = path.find_last_of("\\/") + 1;
  std::string folder = path.substr(0, cut), name = path.substr(cut);
  CharUpperA(name.data());
  if (name != "SETUP.EXE") return false;

  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = 148;  // the ANSI version record
  GetVersionExA(&version);
  std::string command;
  if (version.dwPlatformId == 1)
    command = "rundll.exe setupx.dll,InstallHinfSection DefaultInstall 132 ";
  else if (version.dwPlatformId == 2)
    command = SystemFolder() +
              "rundll32.exe syssetup.dll,SetupInfObjectInstallAction DefaultInstall 132 ";
  if (!command.empty()) WinExec((command + folder + "Vor.INF").c_str(), SW_SHOWNORMAL);
  return true;
}

}  // namespace vor
