// Helpers of the tests of VorC.dll under Wine: the class's identity, a
// selection the shell would hand over, processes with bounded waits, the
// registry, the stub program's records and a watcher for message boxes.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

namespace vorshell {

// The extension's class, as the library and the installation script name it.
extern const CLSID kClsid;
extern const char kClsidText[];

// An environment variable's value (empty when unset).
std::string Env(const char* Name);
// A path from the build (POSIX form under Wine) turned into a Windows one.
std::string BuildPath(const char* EnvName);
std::string FolderOf(const std::string& Path);  // with trailing backslash
bool CopyInto(const std::string& File, const std::string& Folder, const std::string& Name);

// Runs a command line and waits at most TimeoutMs for it. Returns the exit
// code, -1 when it could not start, -2 when it timed out (it is killed).
int RunWait(const std::string& Line, DWORD TimeoutMs = 60000);

// The REG_SZ value Value (nullptr: the default value) of Root\Key, read
// through the registry view of this process's bitness.
std::optional<std::string> RegString(HKEY Root, const std::string& Key, const char* Value);
bool RegKeyExists(HKEY Root, const std::string& Key);

// A data object carrying Files in the dropped-files format, as the shell
// hands a selection to IShellExtInit::Initialize. With Fail set, every data
// request fails with that code. The caller owns the one reference.
IDataObject* NewSelection(const std::vector<std::wstring>& Files, HRESULT Fail = S_OK);

// The entry points of one loaded copy of the library, for calls outside COM.
struct TServer {
  HMODULE Module = nullptr;
  HRESULT(WINAPI* GetClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(WINAPI* CanUnloadNow)() = nullptr;
  HRESULT(WINAPI* RegisterServer)() = nullptr;
  HRESULT(WINAPI* UnregisterServer)() = nullptr;
  HRESULT(WINAPI* Install)(BOOL, LPCWSTR) = nullptr;
  bool Loaded() const;
};
TServer LoadServer(const std::string& DllPath);
// A new context-menu object of a loaded copy (through its class factory).
IContextMenu* NewMenu(const TServer& Server);
// Initialize with a selection of Files; returns its result.
HRESULT Select(IContextMenu* Menu, const std::vector<std::wstring>& Files);

// What the stub vor.exe recorded of one start.
struct TRecord {
  std::string Arg1, CommandLine, Show, Program;
};
// Removes every record in Folder\records.
void ClearRecords(const std::string& Folder);
// The records in Folder\records, after waiting at most TimeoutMs for the
// first one to appear.
std::vector<TRecord> WaitForRecords(const std::string& Folder, DWORD TimeoutMs);

// Watches, on a thread of its own, for a message box of this process and
// closes it with OK, recording its caption, text and owner.
class TBoxWatcher {
 public:
  TBoxWatcher();
  ~TBoxWatcher();
  struct TBox {
    std::string Caption, Text;
    HWND Owner;
  };
  std::vector<TBox> Seen();  // stops watching first

 private:
  static DWORD WINAPI Watch(void* Self);
  HANDLE Thread = nullptr;
  volatile LONG Stop = 0;
  std::vector<TBox> Boxes;
};

// The first visible top-level window of class Class titled Title (of process
// Pid, when not 0), waiting at most TimeoutMs; nullptr when none appears.
HWND WaitForWindow(const char* Class, const std::string& Title, DWORD TimeoutMs, DWORD Pid = 0);
// The full path of the program that owns a window.
std::string WindowProgram(HWND Window);

}  // namespace vorshell
