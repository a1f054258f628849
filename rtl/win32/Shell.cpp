// Process start and shell verbs on Win32.
#include "rtl/win32/Win.h"

#include <shellapi.h>

#include "rtl/Internal.h"
#include "rtl/Shell.h"

namespace rtl {
namespace {

// Starts CommandLine; returns the process handle (the caller closes it) or
// null with the reason recorded.
HANDLE Start(std::string CommandLine) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes the command line as a writable buffer, so Start works on its own copy of
  // the string.
  if (!::CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
    detail::RecordError(int(::GetLastError()));
    return nullptr;
  }
  ::CloseHandle(pi.hThread);
  return pi.hProcess;
}

bool Verb(const char* Verb, const std::string& Target) {
  auto rc = reinterpret_cast<INT_PTR>(
      ::ShellExecuteA(nullptr, Verb, Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA returns a number, not a real handle; above 32 means success.
  if (rc > 32) return true;
  detail::RecordError(rc == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : int(::GetLastError()));
  return false;
}

}  // namespace

bool StartProcess(const std::vector<std::string>& Args) {
  if (Args.empty()) return false;
  HANDLE h = Start(QuoteCommandLine(Args));
  if (!h) return false;
  ::CloseHandle(h);
  return true;
}

int RunAndWait(const std::vector<std::string>& Args) {
  if (Args.empty()) return -1;
  // A single argument is taken as a complete command line, so "tool -x" runs tool with a switch.
  // Two or more are quoted and joined first; StartProcess quotes even a single one.
  HANDLE h = Start(Args.size() == 1 ? Args[0] : QuoteCommandLine(Args));
  if (!h) return -1;
  ::WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  BOOL ok = ::GetExitCodeProcess(h, &code);
  ::CloseHandle(h);
  // -1 also stands for an empty Args and for a process that did not start.
  return ok ? int(code) : -1;
}

bool ShellOpen(const std::string& Target) { return Verb("open", Target); }
bool ShellExplore(const std::string& Folder) { return Verb("explore", Folder); }

}  // namespace rtl
