// vor.exe entry and the tool window's Win32 frame.
//
// The window is a sizeable tool window of class "TfrmVor" titled
// "Vorendo ? - " followed by the target path (argument 1 of the wide command
// line, split by the system's rules, in the ANSI code page). Esc, with any
// modifiers, closes it when pressed in the window itself (not on the release
// of an Esc that closed a dialog or a message box first); the process then
// exits with code 0.
#include <windows.h>

#include <string>
#include <vector>

#include "app/win32/SetupMode.h"
#include "rtl/Shell.h"

namespace {

const char kWindowClass[] = "TfrmVor";
const char kAppTitle[] = "Vorendo ?";

// Argument 1 in the ANSI code page, empty when absent. No best-fit mapping: a
// character the code page lacks becomes "?", never a look-alike letter that
// could name another file.
std::string FirstArgument() {
  std::vector<std::wstring> args = rtl::SplitCommandLine(std::wstring(GetCommandLineW()));
  if (args.size() < 2 || args[1].empty()) return std::string();
  const std::wstring& w = args[1];
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string a(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), int(w.size()), a.data(), n, nullptr,
                        nullptr);
  return a;
}

// A fresh press of Esc (not an auto-repeat) meant for the window or one of
// its controls. Dialogs and message boxes have windows of their own, so the
// Esc that closes one of them never reaches this test.
bool ClosesWindow(const MSG& m, HWND Window) {
  return m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && !(m.lParam & (1L << 30)) &&
         (m.hwnd == Window || IsChild(Window, m.hwnd));
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
  if (vor::RunSetupMode()) return 0;
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExA(&wc)) return 1;

  std::string title = std::string(kAppTitle) + " - " + FirstArgument();
  HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP, kWindowClass, title.c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 10, 5, 450,
                              160, nullptr, nullptr, inst, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show == SW_HIDE ? SW_SHOWNORMAL : show);
  UpdateWindow(hwnd);

  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    // Key preview: the window sees the press before the focused control.
    if (ClosesWindow(m, hwnd)) {
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
