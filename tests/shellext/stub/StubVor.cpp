// Stands in for vor.exe in the tests of the context-menu extension: records
// how it was started into records\<process id>.txt beside itself (UTF-8, one
// item a line: argument 1 as the system splits the command line, the whole
// command line, the show state it was given, its own path), then exits 0.
// The record is written under another name and renamed, so a reader never
// sees half of it.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& W) {
  int n = WideCharToMultiByte(CP_UTF8, 0, W.data(), int(W.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, W.data(), int(W.size()), s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring arg1 = argv && argc > 1 ? argv[1] : L"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  wchar_t self[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  dir = dir.substr(0, dir.find_last_of(L'\\') + 1) + L"records\\";
  CreateDirectoryW(dir.c_str(), nullptr);

  std::string record = Utf8(arg1) + "\n" + Utf8(GetCommandLineW()) + "\n" +
                       std::to_string((si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1) +
                       "\n" + Utf8(self) + "\n";
  std::wstring name = dir + std::to_wstring(GetCurrentProcessId());
  HANDLE f = CreateFileW((name + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(f, record.data(), DWORD(record.size()), &written, nullptr);
  CloseHandle(f);
  if (!ok ||
      !MoveFileExW((name + L".tmp").c_str(), (name + L".txt").c_str(), MOVEFILE_REPLACE_EXISTING))
    return 1;
  LocalFree(argv);
  return 0;
}
