// vor.exe entry and the tool window's Win32 frame.
//
// The window is a sizeable tool window of class "TfrmVor" titled
// "Vorendo ? - " followed by the target path (argument 1, quotes stripped).
// Esc, with any modifiers, closes it on key release; the process then exits
// with code 0.
#include <windows.h>

#include <string>

namespace {

const char kWindowClass[] = "TfrmVor";
const char kAppTitle[] = "Vorendo ?";

// Argument 1 of the command line without its quotes; empty when absent.
std::string FirstArgument() {
  const char* p = GetCommandLineA();
  // Skip the program name, quoted or not.
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  std::string arg;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (*p == ' ' || *p == '\t')) break;
    arg += *p;
  }
  return arg;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYUP:
      if (wp == VK_ESCAPE) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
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
    // Key preview: the window sees key releases before the focused control.
    if (m.message == WM_KEYUP && m.wParam == VK_ESCAPE) {
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
