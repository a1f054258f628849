// Drives vor.exe the way a user would, for the GUI tests under Xvfb + Wine.
//
//   vorgui_driver SCENARIO VOR_EXE VORCLI_EXE WORK_DIR SHOT_DIR [FIXTURES [SOURCE]]
//
// Each scenario starts VOR_EXE on a target in a fresh folder under
// WORK_DIR, with the settings key emptied and a database of its own, acts
// on the window (page buttons, typed keys, activation, session end), and
// reads back what the user would see or what stayed behind: the page
// buttons, the memo, the title, the registry, the database through
// VORCLI_EXE. Screenshots go to SHOT_DIR as SCENARIO-PAGE.bmp. Prints one
// line per check; exits 0 when all passed, 1 otherwise, 2 on bad usage.
//
// Copied to the name rundll32.exe, the driver is the stub installer of the
// setup scenario instead: it appends its command line and its own path to
// the file that VORGUI_RECORD names, and exits 0.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <winspool.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Paths from the build arrive in POSIX form; Wine maps "/" to drive Z:.
std::string HostPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

struct TEnv {
  std::string Vor, Cli, Work, Shots, Fixtures, Name, Source;
};
TEnv env;

const char kKey[] = "Software\\Halvane\\Vorendo?";
const int kPageBase = 100;  // command id of page button N: 100 + N
enum { pgDescription = 0, pgFileInfo = 1, pgAbout = 2, pgSearchResult = 3, pgArchiveList = 4 };

// --- Registry -------------------------------------------------------------------

void SetSetting(const std::string& Section, const std::string& Name, const std::string& Value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKey) + "\\" + Section).c_str(), 0, nullptr,
                      0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(k, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                 DWORD(Value.size() + 1));
  RegCloseKey(k);
}

std::string Setting(const std::string& Section, const std::string& Name) {
  char buf[512] = {};
  DWORD size = sizeof buf - 1;
  if (RegGetValueA(HKEY_CURRENT_USER, (std::string(kKey) + "\\" + Section).c_str(), Name.c_str(),
                   RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
    return "(none)";
  return buf;
}

// --- Files ----------------------------------------------------------------------

std::string Folder() { return env.Work + "\\" + env.Name; }
std::string Database() { return Folder() + "\\Vor.KVX"; }

void PutFile(const std::string& Path, const std::string& Bytes) {
  HANDLE h = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  ::WriteFile(h, Bytes.data(), DWORD(Bytes.size()), &n, nullptr);
  CloseHandle(h);
}

void RemoveTree(const std::string& Dir) {
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((Dir + "\\*").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      std::string p = Dir + "\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(p);
      } else {
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(p.c_str());
      }
    } while (FindNextFileA(f, &fd));
    FindClose(f);
  }
  RemoveDirectoryA(Dir.c_str());
}

// A fresh folder, the settings emptied, the database in the folder.
void Fresh() {
  RemoveTree(Folder());
  CreateDirectoryA(env.Work.c_str(), nullptr);
  CreateDirectoryA(Folder().c_str(), nullptr);
  RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
  SetSetting("Options", "KVXFile", Database());
}

// --- Processes ------------------------------------------------------------------

// Runs a console program and returns its standard output.
std::string RunOutput(const std::string& Cmd, DWORD* Code = nullptr) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE rd, wr;
  CreatePipe(&rd, &wr, &sa, 0);
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = wr;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(Cmd.begin(), Cmd.end());
  line.push_back('\0');
  std::string out;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &si, &pi)) {
    CloseHandle(wr);
    char buf[4096];
    DWORD n;
    while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
    WaitForSingleObject(pi.hProcess, 30000);
    if (Code) GetExitCodeProcess(pi.hProcess, Code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    CloseHandle(wr);
  }
  CloseHandle(rd);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Starts Cmd without handles of ours and waits for it to end: its exit
// code, or 259 (still active) when it was still running after TimeoutMs and
// had to be ended.
DWORD RunWait(const std::string& Cmd, DWORD TimeoutMs) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(Cmd.begin(), Cmd.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return DWORD(-1);
  DWORD code = 259;
  if (WaitForSingleObject(pi.hProcess, TimeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 3), WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

std::string ReadFileText(const std::string& Path) {
  HANDLE h = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(h);
  return out;
}

bool Exists(const std::string& Path) {
  return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FolderOf(const std::string& Path) {
  return Path.substr(0, Path.find_last_of('\\') + 1);
}

std::string Shown(const std::string& Target) {
  return RunOutput("\"" + env.Cli + "\" show \"" + Target + "\" --db \"" + Database() + "\"");
}

void Describe(const std::string& Target, const std::string& Text) {
  RunOutput("\"" + env.Cli + "\" set \"" + Target + "\" \"" + Text + "\" --db \"" + Database() +
            "\"");
}

struct TFound {
  DWORD pid;
  HWND hwnd;
  const char* cls;
};

BOOL CALLBACK FindProcessWindow(HWND hwnd, LPARAM lp) {
  auto* f = reinterpret_cast<TFound*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (pid == f->pid && IsWindowVisible(hwnd) && std::string(cls) == f->cls) {
    f->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The process's visible top-level window of class Cls, waited for.
HWND WaitForWindow(HANDLE Process, DWORD Pid, const char* Cls, DWORD TimeoutMs) {
  for (DWORD waited = 0; waited < TimeoutMs; waited += 50) {
    TFound f{Pid, nullptr, Cls};
    EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&f));
    if (f.hwnd) return f.hwnd;
    if (WaitForSingleObject(Process, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

std::string Text(HWND h) {
  int n = int(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0));
  std::string s(size_t(n) + 1, '\0');
  SendMessageA(h, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(s.data()));
  s.resize(size_t(n));
  return s;
}

// The window on one target.
class TVor {
 public:
  explicit TVor(const std::string& Target, bool WaitForMain = true) {
    std::string cmd = "\"" + env.Vor + "\" \"" + Target + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    // Under a loaded Wine a process creation can fail outright (seen once in
    // a CI run): the program never ran, so trying again tests the same
    // thing. Only the creation is retried, never a window that misbehaves.
    for (int attempt = 1; attempt <= 3 && !started_; ++attempt) {
      started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &pi_) != 0;
      if (!started_) {
        std::printf("start failed (error %lu), attempt %d\n", GetLastError(), attempt);
        Sleep(500);
      }
    }
    Check(started_, "start " + cmd);
    if (started_ && WaitForMain) Attach();
  }
  ~TVor() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 3);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }

  void Attach() {
    hwnd = WaitForWindow(pi_.hProcess, pi_.dwProcessId, "TfrmVor", 30000);
    Check(hwnd != nullptr, "the window appears");
    if (!hwnd) return;
    WaitForInputIdle(pi_.hProcess, 10000);
    memo = FindWindowExA(hwnd, nullptr, "RichEdit20A", nullptr);
    pages = FindWindowExA(hwnd, nullptr, TOOLBARCLASSNAMEA, nullptr);
    tools = FindWindowExA(hwnd, pages, TOOLBARCLASSNAMEA, nullptr);
    zip = FindWindowExA(hwnd, nullptr, WC_LISTVIEWA, nullptr);
    Settle();
  }
  // A top-level window of the process titled Title.
  HWND Dialog(const char* Title, DWORD TimeoutMs = 10000) {
    for (DWORD waited = 0; waited < TimeoutMs; waited += 50) {
      HWND h = nullptr;
      while ((h = FindWindowExA(nullptr, h, "#32770", Title)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == pi_.dwProcessId && IsWindowVisible(h)) return h;
      }
      Sleep(50);
    }
    return nullptr;
  }
  HWND MessageBox(DWORD TimeoutMs = 15000) {
    return WaitForWindow(pi_.hProcess, pi_.dwProcessId, "#32770", TimeoutMs);
  }
  // Lets the window handle what was sent (a synchronous round trip).
  void Settle() {
    if (!hwnd) return;
    DWORD_PTR r;
    SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
    Sleep(150);
    SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
  }
  int Page() {
    for (int p = 0; p < 5; ++p)
      if (SendMessageA(pages, TB_ISBUTTONCHECKED, kPageBase + p, 0)) return p;
    return -1;
  }
  void Click(int PageOrId) {
    PostMessageA(hwnd, WM_COMMAND, PageOrId < kPageBase ? kPageBase + PageOrId : PageOrId,
                 reinterpret_cast<LPARAM>(PageOrId < kPageBase ? pages : tools));
    Settle();
  }
  void Type(const std::string& S) {
    for (char c : S) PostMessageA(memo, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    Settle();
  }
  void Key(HWND To, WPARAM Vk, bool Down) {
    UINT scan = MapVirtualKeyA(UINT(Vk), 0);
    PostMessageA(To, Down ? WM_KEYDOWN : WM_KEYUP, Vk,
                 LPARAM(1 | (scan << 16) | (Down ? 0 : 0xC0000000u)));
  }
  void Esc() {
    Key(memo, VK_ESCAPE, true);
    Key(memo, VK_ESCAPE, false);
  }
  bool Ends(DWORD TimeoutMs = 15000) {
    return WaitForSingleObject(pi_.hProcess, TimeoutMs) == WAIT_OBJECT_0;
  }
  DWORD ExitCode() {
    DWORD code = 259;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }
  void Shot(const std::string& Page, HWND Of = nullptr) {
    Sleep(300);
    Settle();
    std::string path = env.Shots + "\\" + env.Name + "-" + Page + ".bmp";
    Check(SaveScreenshot(path, Of ? Of : hwnd), "screenshot " + path);
  }
  // Esc closes the window and the process ends with code 0.
  void CloseByEsc() {
    Esc();
    bool ended = Ends();
    Check(ended, "the process ends after Esc");
    if (ended) Check(ExitCode() == 0, "exit code 0 (got " + std::to_string(ExitCode()) + ")");
  }
  void Kill() { TerminateProcess(pi_.hProcess, 3), WaitForSingleObject(pi_.hProcess, 5000); }

  HWND hwnd = nullptr, memo = nullptr, pages = nullptr, tools = nullptr, zip = nullptr;

 private:
  // Writes the screen area of the window as a 24-bit BMP.
  bool SaveScreenshot(const std::string& Path, HWND Of) {
    RECT r;
    if (!GetWindowRect(Of, &r)) return false;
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
      std::string bytes(reinterpret_cast<char*>(&fh), sizeof fh);
      bytes.append(reinterpret_cast<char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
      bytes.append(static_cast<char*>(bits), imageSize);
      if (ok) PutFile(Path, bytes);
      DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
  }

  bool started_ = false;
  PROCESS_INFORMATION pi_ = {};
};

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

// The captions of a dialog's visible buttons, in their order, joined by "|".
std::string Buttons(HWND Dialog) {
  std::string out;
  for (HWND b = FindWindowExA(Dialog, nullptr, "Button", nullptr); b;
       b = FindWindowExA(Dialog, b, "Button", nullptr))
    if (IsWindowVisible(b)) out += (out.empty() ? "" : "|") + Text(b);
  return out;
}

// --- Scenarios ------------------------------------------------------------------------

void Smoke() {
  const std::string target = "C:\\Some Folder\\target file.txt";
  TVor v(target);
  if (!v.hwnd) return;
  char cls[64] = {};
  GetClassNameA(v.hwnd, cls, sizeof cls);
  Check(std::string(cls) == "TfrmVor", "window class is TfrmVor");
  std::string want = "Vorendo ? - " + target;
  Check(Text(v.hwnd) == want, "title is " + Quoted(want) + " (got " + Quoted(Text(v.hwnd)) + ")");
  LONG_PTR ex = GetWindowLongPtrA(v.hwnd, GWL_EXSTYLE),
           style = GetWindowLongPtrA(v.hwnd, GWL_STYLE);
  Check((ex & WS_EX_TOOLWINDOW) && (style & WS_THICKFRAME), "a sizeable tool window");
  Check(v.memo && v.pages && v.tools && v.zip, "memo, page bar, tool bar and list view exist");
  v.CloseByEsc();
}

// The File Info values start in one column: the x of the 20th character
// of each line (offsets counted as the control does, one per line end),
// also where a long path went on under its label.
void ValuesLineUp(HWND Memo) {
  std::string text = Text(Memo), cr;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) cr += text[i];
  std::vector<int> columns;
  for (size_t at = 0; at < cr.size();) {
    size_t end = cr.find('\r', at);
    if (end == std::string::npos) end = cr.size();
    if (end - at > 19) columns.push_back(LOWORD(SendMessageA(Memo, EM_POSFROMCHAR, at + 19, 0)));
    at = end + 1;
  }
  bool aligned = columns.size() >= 6;
  std::string xs;
  for (int x : columns) aligned = aligned && x == columns[0], xs += " " + std::to_string(x);
  Check(aligned, "the File Info values line up (x:" + xs + ")");
}

// An undescribed file opens on File Info; a description typed on the
// Description page is stored by Esc and shown at the next start, with the
// memo focused.
void Describe() {
  const std::string target = Folder() + "\\notes.txt";
  PutFile(target, "some content\r\n");
  {
    TVor v(target);
    if (!v.hwnd) return;
    Check(v.Page() == pgFileInfo,
          "an undescribed file opens on File Info (page " + std::to_string(v.Page()) + ")");
    Check(Text(v.memo).find("notes.txt") != std::string::npos,
          "File Info names the file (memo: " + Quoted(Text(v.memo).substr(0, 60)) + ")");
    v.Shot("fileinfo");
    ValuesLineUp(v.memo);
    v.Click(pgDescription);
    Check(v.Page() == pgDescription, "the Description page is down after its click");
    v.Type("Typed in the window");
    v.CloseByEsc();
  }
  Check(Shown(target) == "Typed in the window",
        "Esc stored the typed description (vorcli show: " + Quoted(Shown(target)) + ")");
  TVor v(target);
  if (!v.hwnd) return;
  Check(v.Page() == pgDescription, "a described file opens on the Description page");
  Check(Text(v.memo) == "Typed in the window", "the memo shows it (" + Quoted(Text(v.memo)) + ")");
  GUITHREADINFO gi = {sizeof gi};
  GetGUIThreadInfo(GetWindowThreadProcessId(v.hwnd, nullptr), &gi);
  Check(gi.hwndFocus == v.memo, "the memo has the keyboard focus");
  DWORD start = 1, end = 1;
  SendMessageA(v.memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  Check(start == 0 && end == 0, "the caret is at the start");
  v.Shot("description");
  v.CloseByEsc();
}

// Leaving the Description page saves; the File Info page is never saved.
void PageSwitch() {
  const std::string target = Folder() + "\\switch.txt";
  PutFile(target, "x");
  Describe(target, "first");
  {
    TVor v(target);
    if (!v.hwnd) return;
    v.Type("new ");
    v.Click(pgFileInfo);
    Check(v.Page() == pgFileInfo, "File Info is down");
    // Killed: only what the page switch saved can be in the database when
    // the close never ran... the database is written at closing, so close
    // from File Info, which itself saves nothing.
    v.CloseByEsc();
  }
  Check(Shown(target) == "new first",
        "the page switch saved the edit (vorcli show: " + Quoted(Shown(target)) + ")");
}

// Deactivation closes the window and saves, unless the lock is down.
void Deactivate() {
  const std::string target = Folder() + "\\deact.txt";
  PutFile(target, "x");
  Describe(target, "kept");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VorGuiOther";
  RegisterClassA(&wc);
  HWND other = CreateWindowExA(0, "VorGuiOther", "other program", WS_OVERLAPPEDWINDOW, 600, 500,
                               200, 100, nullptr, nullptr, wc.hInstance, nullptr);
  auto activateOther = [&] {
    ShowWindow(other, SW_SHOW);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    MSG m;
    for (int i = 0; i < 10; ++i) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(20);
    }
  };
  {
    TVor v(target);
    if (!v.hwnd) return;
    v.Type("gone ");
    activateOther();
    bool ended = v.Ends(10000);
    Check(ended, "activating another program closes the window");
    if (ended) Check(Shown(target) == "gone kept", "and saves (" + Quoted(Shown(target)) + ")");
  }
  SetSetting("Options", "Lock", "1");
  {
    TVor v(target);
    if (!v.hwnd) return;
    Check(SendMessageA(v.tools, TB_ISBUTTONCHECKED, 207, 0) != 0, "the Lock button is down");
    activateOther();
    Check(!v.Ends(2000), "with the lock down the window stays open");
    v.Shot("locked");
    v.CloseByEsc();
  }
  DestroyWindow(other);
}

// The settings are written at closing; a position off the screen is
// brought back at start-up.
void Settings() {
  const std::string target = Folder() + "\\set.txt";
  PutFile(target, "x");
  SetSetting("Position", "Left", "-200");
  SetSetting("Position", "Top", "-50");
  TVor v(target);
  if (!v.hwnd) return;
  RECT r;
  GetWindowRect(v.hwnd, &r);
  Check(r.left >= 0 && r.top >= 0, "the window opens on the screen (" + std::to_string(r.left) +
                                       "," + std::to_string(r.top) + ")");
  v.CloseByEsc();
  const struct {
    const char *Section, *Name, *Want;
  } rows[] = {
      {"Position", "Left", "1"},     {"Position", "Top", "1"},
      {"Position", "Width", "450"},  {"Position", "Height", "160"},
      {"Position", "Changes", "0"},  {"Font", "Name", "MS Sans Serif"},
      {"Font", "Size", "8"},         {"Font", "Color", "-16777208"},
      {"Memo", "Color", "49348607"},
  };
  for (const auto& row : rows) {
    std::string got = Setting(row.Section, row.Name);
    Check(got == row.Want, std::string(row.Section) + "\\" + row.Name + " = " + Quoted(row.Want) +
                               " (got " + Quoted(got) + ")");
  }
}

// The Esc that closes a message box does not close the window: the box
// takes the key-down, the window only sees the release.
void MessageBoxEsc() {
  const std::string target = Folder() + "\\box.txt";
  PutFile(target, "x");
  Describe(target, "read only");
  SetFileAttributesA(Database().c_str(), FILE_ATTRIBUTE_READONLY);
  TVor v(target, false);
  HWND box = v.MessageBox();
  Check(box != nullptr, "a read-only database is announced in a message box");
  if (!box) return;
  HWND button = FindWindowExA(box, nullptr, "Button", nullptr);
  v.Key(button ? button : box, VK_ESCAPE, true);
  for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
  Check(!IsWindow(box), "Esc closes the box");
  v.Attach();
  if (!v.hwnd) return;
  v.Key(v.memo, VK_ESCAPE, false);
  v.Settle();
  Check(!v.Ends(1500), "the window stays open after the release of that Esc");
  Check(Text(v.memo) == "read only", "the description is shown (" + Quoted(Text(v.memo)) + ")");
  v.CloseByEsc();
}

// Logoff or restart saves the memo and closes the database.
void EndSession() {
  const std::string target = Folder() + "\\session.txt";
  PutFile(target, "x");
  Describe(target, "before");
  TVor v(target);
  if (!v.hwnd) return;
  v.Type("saved at logoff ");
  DWORD_PTR r = 0;
  SendMessageTimeoutA(v.hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &r);
  Check(r != 0, "the window agrees to end the session");
  SendMessageTimeoutA(v.hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &r);
  v.Kill();
  Check(Shown(target) == "saved at logoff before",
        "the edit was saved (vorcli show: " + Quoted(Shown(target)) + ")");
}

// The archive page lists the entries with their icons.
void Archive() {
  const std::string target = env.Fixtures + "\\zip\\HWIMPODE.ZIP";
  TVor v(target);
  if (!v.hwnd) return;
  v.Click(pgArchiveList);
  Check(v.Page() == pgArchiveList, "the Archive File List page is down");
  Check(IsWindowVisible(v.zip) && !IsWindowVisible(v.memo), "the list view replaces the memo");
  int rows = int(SendMessageA(v.zip, LVM_GETITEMCOUNT, 0, 0));
  Check(rows > 0, "the archive's entries are listed (" + std::to_string(rows) + " rows)");
  Check(SendMessageA(v.zip, LVM_GETIMAGELIST, LVSIL_SMALL, 0) != 0, "on the system image list");
  v.Shot("archive");
  v.Click(pgDescription);
  Check(IsWindowVisible(v.memo) && !IsWindowVisible(v.zip), "the memo is back on Description");
  v.CloseByEsc();
}

// Descriptions of a folder's descript.ion, for a file and for a folder.
void DescriptIon() {
  CreateDirectoryA((Folder() + "\\sub").c_str(), nullptr);
  PutFile(Folder() + "\\ionfile.txt", "x");
  PutFile(Folder() + "\\descript.ion", "ionfile.txt Told by the list\r\nsub A folder's words\r\n");
  const struct {
    const char *Target, *Want;
  } rows[] = {{"ionfile.txt", "Told by the list"}, {"sub", "A folder's words"}};
  for (const auto& row : rows) {
    TVor v(Folder() + "\\" + row.Target);
    if (!v.hwnd) return;
    Check(v.Page() == pgDescription && Text(v.memo) == row.Want,
          std::string(row.Target) + " opens on its description (" + Quoted(Text(v.memo)) + ")");
    v.CloseByEsc();
  }
}

uint32_t Crc32(const std::string& S) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : S) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A ZIP of stored entries, written here: no real archive holds a FILE_ID.DIZ.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& Entries) {
  auto le = [](std::string& o, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) o += char((v >> (8 * i)) & 0xFF);
  };
  std::string out, dir;
  for (const auto& [name, data] : Entries) {
    const uint32_t at = uint32_t(out.size()), crc = Crc32(data), size = uint32_t(data.size());
    std::string common;
    le(common, 10, 2), le(common, 0, 2), le(common, 0, 2), le(common, 0, 2);
    le(common, 0x5A21, 2), le(common, crc, 4), le(common, size, 4), le(common, size, 4);
    le(common, uint32_t(name.size()), 2), le(common, 0, 2);
    le(out, 0x04034B50, 4), out += common, out += name, out += data;
    le(dir, 0x02014B50, 4), le(dir, 20, 2), dir += common;
    le(dir, 0, 2), le(dir, 0, 2), le(dir, 0, 2), le(dir, 0, 4), le(dir, at, 4), dir += name;
  }
  const uint32_t dirAt = uint32_t(out.size()), n = uint32_t(Entries.size());
  out += dir;
  le(out, 0x06054B50, 4), le(out, 0, 2), le(out, 0, 2), le(out, n, 2), le(out, n, 2);
  le(out, uint32_t(dir.size()), 4), le(out, dirAt, 4), le(out, 0, 2);
  return out;
}

// An undescribed archive opens on its FILE_ID.DIZ.
void ArchiveDiz() {
  const std::string target = Folder() + "\\kit.zip";
  PutFile(target,
          StoredZip({{"README.TXT", "read me\r\n"}, {"FILE_ID.DIZ", "The kit's own words"}}));
  TVor v(target);
  if (!v.hwnd) return;
  Check(v.Page() == pgDescription, "the archive opens on the Description page");
  Check(Text(v.memo) == "The kit's own words",
        "with its FILE_ID.DIZ (" + Quoted(Text(v.memo)) + ")");
  v.Shot("diz");
  v.CloseByEsc();
}

// The colour on the screen at a client point of H.
COLORREF ScreenPixel(HWND H, int X, int Y) {
  POINT p = {X, Y};
  ClientToScreen(H, &p);
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

bool NearColour(COLORREF A, COLORREF B) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(A), GetRValue(B)) <= 48 && d(GetGValue(A), GetGValue(B)) <= 48 &&
         d(GetBValue(A), GetBValue(B)) <= 48;
}

std::string Rgb(COLORREF C) {
  return std::to_string(GetRValue(C)) + "," + std::to_string(GetGValue(C)) + "," +
         std::to_string(GetBValue(C));
}

// The centre of the preview shows Colour, waited for up to TimeoutMs.
bool PreviewShows(HWND Image, int X, int Y, COLORREF Colour, DWORD TimeoutMs, COLORREF& Seen) {
  for (DWORD waited = 0;; waited += 50) {
    Seen = ScreenPixel(Image, X, Y);
    if (NearColour(Seen, Colour)) return true;
    if (waited >= TimeoutMs) return false;
    Sleep(50);
  }
}

// A picture is previewed beside the memo; a double click shows it in the
// whole window and another brings the window back.
void Preview() {
  const struct {
    const char* File;
    COLORREF Colour;
  } rows[] = {{"bmp_24.bmp", RGB(255, 0, 0)}, {"jfif_40x24.jpg", RGB(0, 0, 255)}};
  for (const auto& row : rows) {
    const std::string target = env.Source + "\\tests\\app\\data\\" + row.File;
    TVor v(target);
    if (!v.hwnd) return;
    HWND image = FindWindowExA(v.hwnd, nullptr, "TVorImage", nullptr);
    for (int i = 0; i < 40 && !(image && IsWindowVisible(image)); ++i) Sleep(50);
    RECT r = {};
    GetWindowRect(image, &r);
    Check(image && IsWindowVisible(image) && r.right - r.left > 20,
          std::string(row.File) + ": the preview is shown (" + std::to_string(r.right - r.left) +
              " pixels wide)");
    COLORREF seen = 0;
    Check(
        PreviewShows(image, (r.right - r.left) / 2, (r.bottom - r.top) / 2, row.Colour, 5000, seen),
        std::string(row.File) + ": the picture is drawn in its middle (" + Rgb(seen) + ")");
    v.Shot(row.File);
    PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    v.Settle();
    Check(IsZoomed(v.hwnd) != 0, "a double click shows it in the whole window");
    PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    v.Settle();
    Check(IsZoomed(v.hwnd) == 0, "another brings the window back");
    v.CloseByEsc();
  }
}

// A 12-megapixel JPEG (4000 x 3000, orange left half, navy right half, made
// by the build) is decoded at the scale of the preview and shown soon; a
// double click decodes it whole, another shows that fitted.
void PreviewBig() {
  const std::string target = env.Work + "\\big_4000x3000.jpg";
  const COLORREF orange = RGB(255, 165, 0), navy = RGB(0, 0, 128);
  const DWORD started = GetTickCount();
  TVor v(target);
  if (!v.hwnd) return;
  HWND image = FindWindowExA(v.hwnd, nullptr, "TVorImage", nullptr);
  RECT r = {};
  GetClientRect(image, &r);
  COLORREF left = 0, right = 0;
  const bool shown = PreviewShows(image, r.right / 4, r.bottom / 2, orange, 20000, left) &&
                     PreviewShows(image, r.right * 3 / 4, r.bottom / 2, navy, 1000, right);
  const DWORD ms = GetTickCount() - started;
  Check(shown, "the picture is fitted into the preview (" + Rgb(left) + " | " + Rgb(right) + ", " +
                   std::to_string(r.right) + "x" + std::to_string(r.bottom) + ")");
  Check(ms < 15000, "within " + std::to_string(ms) + " ms of the start");
  v.Shot("fitted");
  // The whole picture is decoded for the actual size (the screen of a
  // maximised window cannot be read back under Xvfb: no pixels checked).
  const DWORD before = GetTickCount();
  PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  v.Settle();
  for (int i = 0; i < 100 && !IsZoomed(v.hwnd); ++i) Sleep(50);
  Check(IsZoomed(v.hwnd) != 0, "a double click shows it at actual size (" +
                                   std::to_string(GetTickCount() - before) + " ms)");
  PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  v.Settle();
  for (int i = 0; i < 100 && IsZoomed(v.hwnd); ++i) Sleep(50);
  GetClientRect(image, &r);
  const bool again = PreviewShows(image, r.right / 4, r.bottom / 2, orange, 5000, left) &&
                     PreviewShows(image, r.right * 3 / 4, r.bottom / 2, navy, 1000, right);
  Check(!IsZoomed(v.hwnd) && again, "another brings the window back, the picture fitted again (" +
                                        Rgb(left) + " | " + Rgb(right) + ")");
  v.Shot("restored");
  v.CloseByEsc();
}

// Sends keys as typed, to the window that has the focus.
void Press(std::initializer_list<WORD> Chord) {
  std::vector<INPUT> in;
  for (WORD k : Chord) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = Chord.end(); it != Chord.begin();) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *--it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

// Ctrl+F opens the find dialog; find-next lists the matches on the Search
// Result page; Delete with OK removes the selected one from the database.
void Search() {
  const std::string a = Folder() + "\\a.txt", b = Folder() + "\\b.txt";
  PutFile(a, "a");
  PutFile(b, "b");
  Describe(a, "alpha one");
  Describe(b, "alpha two");
  Describe(Folder() + "\\c.txt", "gamma");
  TVor v(a);
  if (!v.hwnd) return;
  Check(SendMessageA(v.pages, TB_ISBUTTONENABLED, kPageBase + pgSearchResult, 0) == 0,
        "Search Result is disabled before a search");
  SetForegroundWindow(v.hwnd);
  v.Settle();
  Press({VK_CONTROL, 'F'});
  HWND find = v.Dialog("Find");
  Check(find != nullptr, "Ctrl+F opens the find dialog");
  if (!find) return;
  Check(IsWindow(v.hwnd) && !v.Ends(300), "the find dialog does not close the window");
  SetDlgItemTextA(find, 1152, "alpha");
  PostMessageA(find, WM_COMMAND, IDOK, 0);
  v.Settle();
  for (int i = 0; i < 40 && IsWindow(find); ++i) Sleep(50);
  HWND list = FindWindowExA(v.hwnd, nullptr, "ListBox", nullptr);
  const int rows = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
  Check(v.Page() == pgSearchResult && rows == 2,
        "find-next lists the two matches on Search Result (page " + std::to_string(v.Page()) +
            ", " + std::to_string(rows) + " rows)");
  Check(SendMessageA(v.pages, TB_ISBUTTONENABLED, kPageBase + pgSearchResult, 0) != 0,
        "Search Result is enabled");
  v.Shot("result");
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  PostMessageA(v.hwnd, WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  v.Settle();
  Check(Text(v.memo) == "alpha two", "the selected entry is shown (" + Quoted(Text(v.memo)) + ")");
  v.Key(list, VK_DELETE, true);
  HWND box = v.Dialog("Vorendo? - Delete Entry");
  if (!box) box = v.MessageBox(3000);
  Check(box != nullptr, "Delete asks first");
  if (!box) return;
  v.Shot("delete", box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  v.Settle();
  Check(SendMessageA(list, LB_GETCOUNT, 0, 0) == 1, "OK removes the line");
  v.CloseByEsc();
  Check(Shown(b).empty(), "and the description (vorcli show: " + Quoted(Shown(b)) + ")");
  Check(Shown(a) == "alpha one", "the other stays (" + Quoted(Shown(a)) + ")");
}

// The About page; the font and colour dialogs keep the window open, and
// the colour chosen is stored at closing.
void AboutAndDialogs() {
  const std::string target = Folder() + "\\about.txt";
  PutFile(target, "x");
  Describe(target, "described");
  TVor v(target);
  if (!v.hwnd) return;
  v.Click(pgAbout);
  Check(v.Page() == pgAbout && !Text(v.memo).empty(),
        "the About page shows its text (" + Quoted(Text(v.memo).substr(0, 40)) + ")");
  v.Shot("about");
  const struct {
    int Command;
    const char *Title, *Shot;
    WPARAM Button;
  } rows[] = {{304, "Font", "font", IDCANCEL}, {303, "Color", "colour", IDOK}};
  for (const auto& row : rows) {
    PostMessageA(v.hwnd, WM_COMMAND, WPARAM(row.Command), 0);
    HWND dlg = v.Dialog(row.Title);
    Check(dlg != nullptr, std::string("the ") + row.Title + " dialog opens");
    if (!dlg) continue;
    Sleep(300);
    Check(!v.Ends(300), "and the window stays open");
    v.Shot(row.Shot, dlg);
    if (row.Command == 304) {
      // Preset with the default memo font: its face as the system draws it.
      char face[LF_FACESIZE] = {}, size[16] = {}, drawn[LF_FACESIZE] = {};
      GetDlgItemTextA(dlg, 1136, face, sizeof face);  // the face and size boxes
      GetDlgItemTextA(dlg, 1138, size, sizeof size);
      HDC dc = GetDC(nullptr);
      HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                               "MS Sans Serif");
      HGDIOBJ old = SelectObject(dc, font);
      GetTextFaceA(dc, sizeof drawn, drawn);
      SelectObject(dc, old);
      DeleteObject(font);
      ReleaseDC(nullptr, dc);
      Check(std::string(size) == "8" &&
                (std::string(face) == "MS Sans Serif" || std::string(face) == drawn),
            "the Font dialog shows the memo font, 8 points (" + Quoted(face) + ", " + Quoted(size) +
                ")");
    }
    HWND button = GetDlgItem(dlg, int(row.Button));
    if (button)
      PostMessageA(button, BM_CLICK, 0, 0);
    else
      PostMessageA(dlg, WM_COMMAND, row.Button, 0);
    for (int i = 0; i < 100 && IsWindow(dlg); ++i) Sleep(50);
    Check(!IsWindow(dlg), std::string("the ") + row.Title + " dialog closes");
  }
  // Lock and Auto Load: a click (the button toggles, then its command)
  // stores the state.
  for (int id : {206, 207}) {
    SendMessageA(v.tools, TB_CHECKBUTTON, WPARAM(id),
                 !SendMessageA(v.tools, TB_ISBUTTONCHECKED, WPARAM(id), 0));
    v.Click(id);
  }
  v.CloseByEsc();
  Check(Setting("Memo", "Color") == "15794175",
        "the colour chosen is stored (" + Setting("Memo", "Color") + ")");
  Check(Setting("Pix", "AutoLoad") == "0" && Setting("Options", "Lock") == "1",
        "the Auto Load and Lock clicks are stored (" + Setting("Pix", "AutoLoad") + ", " +
            Setting("Options", "Lock") + ")");
}

// Clean asks before it starts; Cancel leaves the database alone.
void CleanCancelled() {
  const std::string target = Folder() + "\\clean.txt";
  PutFile(target, "x");
  Describe(target, "stays");
  Describe(Folder() + "\\vanished.txt", "would go");
  TVor v(target);
  if (!v.hwnd) return;
  v.Click(205);
  HWND box = v.Dialog("Confirm");
  Check(box != nullptr, "Clean asks first");
  if (!box) return;
  v.Shot("confirm", box);
  Check(Buttons(box) == "&Yes|&No|Cancel", "its buttons are " + Quoted(Buttons(box)));
  PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  v.Settle();
  Check(!v.Ends(500), "Cancel leaves the window open");
  v.CloseByEsc();
  Check(Shown(Folder() + "\\vanished.txt") == "would go", "and the database unchanged");
}

// A file moved to another folder keeps its description, found by its name,
// and the closing stores it under the new path.
void Moved() {
  CreateDirectoryA((Folder() + "\\old").c_str(), nullptr);
  CreateDirectoryA((Folder() + "\\new").c_str(), nullptr);
  const std::string before = Folder() + "\\old\\moved.txt", after = Folder() + "\\new\\moved.txt";
  PutFile(before, "x");
  Describe(before, "travels along");
  MoveFileA(before.c_str(), after.c_str());
  {
    TVor v(after);
    if (!v.hwnd) return;
    Check(v.Page() == pgDescription && Text(v.memo) == "travels along",
          "the moved file shows its description (" + Quoted(Text(v.memo)) + ")");
    v.CloseByEsc();
  }
  Check(Shown(after) == "travels along", "it is stored under the new path");
}

// Types S as a user would, into the window that has the focus.
void TypeKeys(const std::string& S) {
  std::vector<INPUT> in;
  for (unsigned char c : S) {
    for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
      INPUT i = {};
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = WORD(c);
      i.ki.dwFlags = KEYEVENTF_UNICODE | up;
      in.push_back(i);
    }
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

// The build's window and vorcli share their folder and so their default
// database (no database named in the settings): what the window stores on
// Esc, vorcli show prints.
void SameDatabase() {
  RegDeleteKeyValueA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Options").c_str(), "KVXFile");
  Check(FolderOf(env.Vor) == FolderOf(env.Cli),
        "vor.exe and vorcli.exe lie in one folder (" + FolderOf(env.Vor) + ")");
  const std::string db = FolderOf(env.Vor) + "Vor.KVX", lock = db + ".lck";
  const bool hadDb = Exists(db), hadLock = Exists(lock);
  const std::string target = Folder() + "\\shared database.txt";
  PutFile(target, "x");
  const std::string show = Quoted(env.Cli) + " show " + Quoted(target);
  {
    TVor v(target);
    if (!v.hwnd) return;
    v.Click(pgDescription);
    SetForegroundWindow(v.hwnd);
    SendMessageA(v.hwnd, WM_NULL, 0, 0);
    SetFocus(v.memo);
    v.Settle();
    TypeKeys("Stored by the window");
    v.Settle();
    Press({VK_ESCAPE});
    bool ended = v.Ends();
    Check(ended, "Esc closes the window");
  }
  const std::string shown = RunOutput(show);
  Check(shown == "Stored by the window",
        "vorcli show without --db prints it (" + Quoted(shown) + ")");
  // The build's database is left as it was found.
  if (hadDb)
    RunOutput(Quoted(env.Cli) + " delete " + Quoted(target));
  else
    DeleteFileA(db.c_str());
  if (!hadLock) DeleteFileA(lock.c_str());
}

// Stands in for the system's installer when the setup scenario has placed
// the driver under its name: records its command line and its own path.
int RecordInstallerStart() {
  char self[MAX_PATH + 1] = {}, record[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (!GetEnvironmentVariableA("VORGUI_RECORD", record, MAX_PATH)) return 1;
  HANDLE h =
      CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  const std::string line = std::string(GetCommandLineA()) + "\n" + self + "\n";
  DWORD n = 0;
  ::WriteFile(h, line.data(), DWORD(line.size()), &n, nullptr);
  CloseHandle(h);
  return 0;
}

// The scenarios that change the machine itself (its installer, its DPI)
// run under Wine only, in the test prefix.
bool UnderWine(const char* Scenario) {
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine) std::printf("skipped: %s changes the machine, so it runs under Wine only\n", Scenario);
  return wine;
}

// The system folder of the machine's own bitness, as a 32-bit program
// reaches it (Sysnative) or a 64-bit one (System32).
std::string NativeSystemFolder() {
  char dir[MAX_PATH + 1] = {};
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
    GetWindowsDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\Sysnative\\";
  }
  GetSystemDirectoryA(dir, MAX_PATH);
  return std::string(dir) + "\\";
}

// SETUP.EXE without arguments starts the installer from the system folder
// by its full path, with the kit's folder (spaces and all, unquoted) and
// Vor.INF, and ends with code 0 without a window. The installer is a stub
// put in the system installer's place for the run; one planted beside
// SETUP.EXE must never run.
void SetupMode() {
  if (!UnderWine("setup_mode")) return;
  const std::string sys = NativeSystemFolder(), installer = sys + "rundll32.exe",
                    saved = installer + ".vorgui";
  // A run that was stopped half way left the system's installer aside.
  if (Exists(saved)) MoveFileExA(saved.c_str(), installer.c_str(), MOVEFILE_REPLACE_EXISTING);
  const std::string kit = Folder() + "\\kit with spaces\\", record = Folder() + "\\record.txt";
  CreateDirectoryA(kit.c_str(), nullptr);
  char self[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const bool placed = CopyFileA(env.Vor.c_str(), (kit + "SETUP.EXE").c_str(), FALSE) &&
                      CopyFileA(self, (kit + "rundll32.exe").c_str(), FALSE) &&
                      MoveFileA(installer.c_str(), saved.c_str()) &&
                      CopyFileA(self, installer.c_str(), FALSE);
  Check(placed, "SETUP.EXE in " + kit + ", the stub installer at " + installer);
  SetEnvironmentVariableA("VORGUI_RECORD", record.c_str());
  // Wine runs its own rundll32 for that path unless told to load the file.
  const char kOverrides[] = "Software\\Wine\\DllOverrides";
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(k, "rundll32.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>("native"), 7);
    RegCloseKey(k);
  }
  const DWORD code = placed ? RunWait(Quoted(kit + "SETUP.EXE"), 30000) : DWORD(-1);
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kOverrides, "rundll32.exe");
  Check(code == 0, "SETUP.EXE ends at once with code 0 (got " + std::to_string(code) + ")");
  std::string got;
  for (int i = 0; i < 100 && (got = ReadFileText(record)).empty(); ++i) Sleep(50);
  Sleep(300);  // a second start, were there one, would append by now
  got = ReadFileText(record);
  DeleteFileA(installer.c_str());
  MoveFileExA(saved.c_str(), installer.c_str(), MOVEFILE_REPLACE_EXISTING);
  const std::string want =
      installer + " syssetup.dll,SetupInfObjectInstallAction DefaultInstall 132 " + kit + "Vor.INF";
  const size_t cut = got.find('\n');
  const std::string line = got.substr(0, cut),
                    ran = cut == std::string::npos ? "" : got.substr(cut + 1);
  Check(line == want,
        "the installer's command line is " + Quoted(want) + " (got " + Quoted(line) + ")");
  Check(!ran.empty() && ran.find('\n') == ran.size() - 1 && ran.find(kit) == std::string::npos,
        "the system folder's installer ran, once (" + Quoted(ran) + ")");
}

void MoveMouse(int X, int Y) {
  for (int d : {1, 0}) {
    INPUT i = {};
    i.type = INPUT_MOUSE;
    i.mi.dx = MulDiv(X + d, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    i.mi.dy = MulDiv(Y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &i, sizeof i);
    Sleep(60);
  }
}

// The text of the process's visible tool tip, waited for.
std::string ToolTip(DWORD Pid, DWORD TimeoutMs) {
  for (DWORD waited = 0; waited < TimeoutMs; waited += 100) {
    for (HWND h = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); h;
         h = FindWindowExA(nullptr, h, TOOLTIPS_CLASSA, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(h, &pid);
      if (pid == Pid && IsWindowVisible(h) && !Text(h).empty()) return Text(h);
    }
    Sleep(100);
  }
  return std::string();
}

// Resting the mouse on a button shows its hint: tool bar and page bar.
void ToolTips() {
  const std::string target = Folder() + "\\tips.txt";
  PutFile(target, "x");
  TVor v(target);
  if (!v.hwnd) return;
  SetForegroundWindow(v.hwnd);
  v.Settle();
  DWORD pid = 0;
  GetWindowThreadProcessId(v.hwnd, &pid);
  const struct {
    bool Pages;
    int Index;
    const char* Hint;
  } rows[] = {{false, 0, "Copy to Clipboard"},
              {false, 2, "Change Font"},
              {true, 0, "Description"},
              {true, 2, "Archive File List"}};
  for (const auto& row : rows) {
    HWND bar = row.Pages ? v.pages : v.tools;
    RECT r;
    GetWindowRect(bar, &r);
    const DWORD size = DWORD(SendMessageA(bar, TB_GETBUTTONSIZE, 0, 0));
    const int bw = LOWORD(size), bh = HIWORD(size);
    // Along the bar until the button is the one under the mouse.
    bool over = false;
    for (int step = 0; step < 40 && !over; ++step) {
      const int x = row.Pages ? r.left + bw / 2 : r.left + bw * row.Index + bw / 2 + step,
                y = row.Pages ? r.top + bh * row.Index + bh / 2 + 3 * step : r.top + bh / 2;
      MoveMouse(x, y);
      over = SendMessageA(bar, TB_GETHOTITEM, 0, 0) == row.Index;
    }
    const std::string tip = over ? ToolTip(pid, 4000) : std::string();
    Check(tip == row.Hint, "resting on button " + std::to_string(row.Index) + " of the " +
                               (row.Pages ? "page" : "tool") + " bar shows " + Quoted(row.Hint) +
                               " (got " + Quoted(tip) + ")");
    if (row.Index == 0 && !row.Pages) v.Shot("tooltip");
    MoveMouse(r.right + 200, r.bottom + 200);  // away, so that the tip goes
    Sleep(300);
  }
  // The logo's hint, on two lines.
  HWND logo = FindWindowExA(v.hwnd, nullptr, "TVorLogo", nullptr);
  RECT r = {};
  GetWindowRect(logo, &r);
  MoveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const std::string tip = ToolTip(pid, 4000), want = "Click here to jump on\r\nHalvane Home Page";
  Check(tip == want, "resting on the logo shows " + Quoted(want) + " (got " + Quoted(tip) + ")");
  MoveMouse(r.right + 400, r.bottom + 300);
  v.CloseByEsc();
}

// At 144 DPI the window and its controls are half as large again as their
// 96-DPI design, and the stored size stays in 96-DPI pixels.
void HighDpi() {
  if (!UnderWine("high_dpi")) return;
  const char kDesktop[] = "Control Panel\\Desktop";
  DWORD old = 0, size = sizeof old;
  const bool had = RegGetValueA(HKEY_CURRENT_USER, kDesktop, "LogPixels", RRF_RT_REG_DWORD, nullptr,
                                &old, &size) == ERROR_SUCCESS;
  const DWORD dpi = 144;
  RegSetKeyValueA(HKEY_CURRENT_USER, kDesktop, "LogPixels", REG_DWORD, &dpi, sizeof dpi);
  const std::string target = Folder() + "\\large.txt";
  PutFile(target, "x");
  Describe(target, "Read at 144 DPI");
  {
    TVor v(target);
    if (v.hwnd) {
      RECT r;
      GetWindowRect(v.hwnd, &r);
      Check(r.right - r.left == 675 && r.bottom - r.top == 240,
            "the window is 675 x 240 (" + std::to_string(r.right - r.left) + " x " +
                std::to_string(r.bottom - r.top) + ")");
      const DWORD button = DWORD(SendMessageA(v.tools, TB_GETBUTTONSIZE, 0, 0));
      Check(LOWORD(button) == 36,
            "tool buttons are 36 pixels wide (" + std::to_string(LOWORD(button)) + ")");
      v.Shot("description");
      v.Click(pgFileInfo);
      ValuesLineUp(v.memo);
      v.Shot("fileinfo");
      v.CloseByEsc();
    }
  }
  if (had)
    RegSetKeyValueA(HKEY_CURRENT_USER, kDesktop, "LogPixels", REG_DWORD, &old, sizeof old);
  else
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kDesktop, "LogPixels");
  Check(Setting("Position", "Width") == "450" && Setting("Position", "Height") == "160",
        "the stored size is in 96-DPI pixels (" + Setting("Position", "Width") + " x " +
            Setting("Position", "Height") + ")");
}

// A PostScript printer whose port is the file Output (a POSIX path: Wine
// then writes each job into it), made the default printer for its life.
class TFilePrinter {
 public:
  static constexpr const char* kName = "Vorendo Test Printer";
  static constexpr const char* kDriver = "Vorendo Test PostScript";

  explicit TFilePrinter(const std::string& Output) {
    Remove();
    const std::string ppd = Folder() + "\\printer.ppd";
    // The least a PostScript driver needs to know of the device.
    PutFile(
        ppd,
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"VORTEST.PPD\"\n"
        "*Manufacturer: \"Generic\"\n*Product: \"(Test)\"\n*ModelName: \"Test PostScript\"\n"
        "*ShortNickName: \"Test PostScript\"\n*NickName: \"Test PostScript\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
        "*DefaultColorSpace: RGB\n*TTRasterizer: Type42\n*DefaultResolution: 300dpi\n"
        "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n");
    DRIVER_INFO_3A di = {};
    di.cVersion = 3;
    di.pName = const_cast<char*>(kDriver);
    di.pDriverPath = const_cast<char*>("wineps.drv");
    di.pDataFile = const_cast<char*>(ppd.c_str());
    di.pConfigFile = const_cast<char*>("wineps.drv");
    di.pDefaultDataType = const_cast<char*>("RAW");
    PRINTER_INFO_2A pi = {};
    pi.pPrinterName = const_cast<char*>(kName);
    pi.pPortName = const_cast<char*>(Output.c_str());
    pi.pDriverName = const_cast<char*>(kDriver);
    pi.pPrintProcessor = const_cast<char*>("WinPrint");
    pi.pDatatype = const_cast<char*>("RAW");
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE h = nullptr;
    ok = AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&di),
                             APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) &&
         (h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&pi))) != nullptr &&
         SetDefaultPrinterA(kName);
    if (h) ClosePrinter(h);
  }
  ~TFilePrinter() { Remove(); }
  bool ok = false;

 private:
  static void Remove() {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterA(const_cast<char*>(kName), &h, &access)) {
      DeletePrinter(h);
      ClosePrinter(h);
    }
    DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>(kDriver));
  }
};

// Print Memo prints the page's text as one job titled after the target,
// over as many pages as the text needs.
void Print() {
  const std::string output = Folder() + "\\printed.ps";
  std::string port = output.substr(output.compare(0, 2, "Z:") == 0 ? 2 : 0);
  for (char& c : port)
    if (c == '\\') c = '/';
  TFilePrinter printer(port);
  Check(printer.ok, "a PostScript printer into " + port);
  if (!printer.ok) return;
  const std::string target = Folder() + "\\printme.txt";
  PutFile(target, "x");
  std::string text = "{\\rtf1 ";
  for (int i = 1; i <= 120; ++i) text += "line " + std::to_string(i) + " of the description\\par ";
  Describe(target, text + "}");
  TVor v(target);
  if (!v.hwnd) return;
  v.Click(204);  // Print Memo
  HWND dlg = v.Dialog("Print");
  Check(dlg != nullptr, "the Print dialog opens");
  if (!dlg) return;
  v.Shot("dialog", dlg);
  PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  std::string ps;
  for (int i = 0; i < 200 && (ps = ReadFileText(output)).find("%%EOF") == std::string::npos; ++i)
    Sleep(50);
  const std::string title = "%%Title: Vorendo? - " + target + "\n";
  Check(ps.find(title) != std::string::npos, "one job titled " +
                                                 Quoted(title.substr(9, title.size() - 10)) + " (" +
                                                 std::to_string(ps.size()) + " bytes)");
  const size_t at = ps.rfind("%%Pages: ");
  const int pages = at == std::string::npos ? 0 : std::atoi(ps.c_str() + at + 9);
  Check(pages >= 2, "the text goes on over pages (" + std::to_string(pages) + ")");
  Check(!v.Ends(300), "the window stays open");
  v.CloseByEsc();
}

const struct {
  const char* Name;
  void (*Run)();
} kScenarios[] = {
    {"moved", Moved},
    {"search", Search},
    {"about_dialogs", AboutAndDialogs},
    {"clean_cancelled", CleanCancelled},
    {"descript_ion", DescriptIon},
    {"archive_diz", ArchiveDiz},
    {"preview", Preview},
    {"preview_big", PreviewBig},
    {"smoke", Smoke},
    {"describe", Describe},
    {"pageswitch", PageSwitch},
    {"deactivate", Deactivate},
    {"settings", Settings},
    {"msgbox_esc", MessageBoxEsc},
    {"endsession", EndSession},
    {"archive", Archive},
    {"same_database", SameDatabase},
    {"setup_mode", SetupMode},
    {"tooltips", ToolTips},
    {"high_dpi", HighDpi},
    {"print", Print},
};

}  // namespace

int main(int argc, char** argv) {
  char self[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (lstrcmpiA(std::string(self).substr(FolderOf(self).size()).c_str(), "rundll32.exe") == 0)
    return RecordInstallerStart();
  if (argc >= 6) {
    env = {HostPath(argv[2]),
           HostPath(argv[3]),
           HostPath(argv[4]),
           HostPath(argv[5]),
           argc > 6 ? HostPath(argv[6]) : std::string(),
           argv[1],
           argc > 7 ? HostPath(argv[7]) : std::string()};
    for (const auto& s : kScenarios) {
      if (env.Name != s.Name) continue;
      Fresh();
      s.Run();
      RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
      return failures ? 1 : 0;
    }
  }
  std::fprintf(
      stderr,
      "usage: vorgui_driver SCENARIO VOR_EXE VORCLI_EXE WORK_DIR SHOT_DIR [FIXTURES [SOURCE]]\n");
  return 2;
}
