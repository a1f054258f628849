// Drives vor.exe the way a user would, for the GUI tests under Xvfb + Wine.
//
//   vorgui_driver smoke VOR_EXE SCREENSHOT.bmp
//
// smoke: starts VOR_EXE on a target path (quoted, with spaces, as the
// context-menu extension passes it), finds the window the process opened,
// checks its class and title, saves a screenshot of it, presses Esc and
// checks that the process ends with exit code 0. Prints one line per check;
// exits 0 when all passed, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// Paths from the build arrive in POSIX form; Wine maps "/" to drive Z:.
std::string HostPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

struct Found {
  DWORD pid;
  HWND hwnd;
};

BOOL CALLBACK FindProcessWindow(HWND hwnd, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == f->pid && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
    f->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForWindow(HANDLE process, DWORD pid, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
    Found f{pid, nullptr};
    EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&f));
    if (f.hwnd) return f.hwnd;
    if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

std::string WindowText(HWND h) {
  char buf[1024] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

std::string WindowClass(HWND h) {
  char buf[256] = {};
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

// Writes the screen area of the window as a 24-bit BMP.
bool SaveScreenshot(HWND hwnd, const std::string& path) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return false;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
    SelectObject(mem, old);
    DWORD stride = (DWORD(w) * 3 + 3) & ~3u, imageSize = stride * DWORD(h);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + imageSize;
    FILE* f = ok ? std::fopen(path.c_str(), "wb") : nullptr;
    if (f) {
      ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
           std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
           std::fwrite(bits, imageSize, 1, f) == 1;
      ok = (std::fclose(f) == 0) && ok;
    } else {
      ok = false;
    }
    DeleteObject(bmp);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

int Smoke(const std::string& vorExe, const std::string& screenshot) {
  const std::string target = "C:\\Some Folder\\target file.txt";
  std::string cmd = "\"" + vorExe + "\" \"" + target + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back('\0');
  bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &pi) != 0;
  Check(started, "start " + cmd);
  if (!started) return 1;

  HWND hwnd = WaitForWindow(pi.hProcess, pi.dwProcessId, 30000);
  Check(hwnd != nullptr, "the window appears");
  if (hwnd) {
    Check(WindowClass(hwnd) == "TfrmVor",
          "window class is TfrmVor (got " + WindowClass(hwnd) + ")");
    std::string want = "Vorendo ? - " + target;
    Check(WindowText(hwnd) == want, "title is \"" + want + "\" (got \"" + WindowText(hwnd) + "\")");
    LONG_PTR ex = GetWindowLongPtrA(hwnd, GWL_EXSTYLE), style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    Check((ex & WS_EX_TOOLWINDOW) && (style & WS_THICKFRAME), "a sizeable tool window");
    Sleep(500);  // let it paint before the picture is taken
    Check(SaveScreenshot(hwnd, screenshot), "screenshot saved to " + screenshot);

    PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(hwnd, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  }
  bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
  Check(ended, "the process ends after Esc");
  DWORD code = 259;
  if (!ended) {
    TerminateProcess(pi.hProcess, 3);
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
    Check(code == 0, "exit code 0 (got " + std::to_string(code) + ")");
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "smoke")
    return Smoke(HostPath(argv[2]), HostPath(argv[3]));
  std::fprintf(stderr, "usage: vorgui_driver smoke VOR_EXE SCREENSHOT.bmp\n");
  return 2;
}
