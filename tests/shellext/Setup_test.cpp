// vor.exe's setup mode: without arguments under the name SETUP.EXE (any
// letter case) it launches the installer and ends at once, without a window;
// with an argument, or under its own name, the window opens. A rundll32.exe
// planted beside SETUP.EXE is never the installer started.
#include "tests/shellext/Harness.h"

#include <gtest/gtest.h>

#include <string>

namespace vorshell {
namespace {

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

TEST(GuiSetup, SetupExeWithoutArgumentsOnlyLaunchesTheInstaller) {
  if (!Env("VOR_INSTALLED").empty()) GTEST_SKIP() << "checking an installed kit";
  const std::string root = BuildPath("VOR_BINARY_DIR") + "\\setup test\\";
  CreateDirectoryA(root.c_str(), nullptr);
  struct Row {
    const char* folder;
    const char* name;
    std::string argument;  // empty: none
    bool window;
  };
  for (const Row& r : {Row{"kit dir", "SETUP.EXE", "", false}, Row{"lower", "setup.exe", "", false},
                       Row{"with argument", "SETUP.EXE", "C:\\a b.txt", true},
                       Row{"own name", "vor.exe", "", true}}) {
    const std::string dir = root + r.folder + "\\";
    ASSERT_TRUE(CopyInto(BuildPath("VOR_EXE"), dir, r.name) &&
                CopyInto(BuildPath("VOR_STUB"), dir, "rundll32.exe"));
    ClearRecords(dir);
    std::string line = Quoted(dir + r.name) + (r.argument.empty() ? "" : " " + Quoted(r.argument));
    if (!r.window) {
      EXPECT_EQ(RunWait(line, 30000), 0) << line;  // a window would keep it running
    } else {
      STARTUPINFOA si = {};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi = {};
      ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &pi));
      HWND window = WaitForWindow("TfrmVor", "Vorendo ? - " + r.argument, 30000, pi.dwProcessId);
      EXPECT_NE(window, nullptr) << line;
      if (window) PostMessageA(window, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 3);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    EXPECT_TRUE(WaitForRecords(dir, 1000).empty()) << "the planted rundll32.exe ran: " << line;
  }
}

}  // namespace
}  // namespace vorshell
