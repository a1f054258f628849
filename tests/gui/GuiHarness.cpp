// The GUI driver's harness (GuiHarness.h).
#include "tests/gui/GuiHarness.h"

#include <cstdio>
#include <vector>

namespace vorgui {

// Shared by the whole driver: main fills it from the command line before Fresh and the scenario
// run. The program paths, the work folder and the screenshot names below are built from it, so
// nothing here may run earlier.
TEnv env;
// Only Check raises this; main turns any value above zero into exit code 1.
int failures = 0;

// A failed check is counted but does not stop the scenario, so callers must still guard what
// depends on it, as Attach does for a null window. The flush gets each line out even if the driver
// is killed later.
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Wine shows the Unix root as drive Z:, so "/tmp/a" becomes "Z:\tmp\a". A path that already has a
// drive only gets its slashes turned, and an empty one stays empty.
std::string HostPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

// --- Registry -------------------------------------------------------------------

void SetSetting(const std::string& Section, const std::string& Name, const std::string& Value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKey) + "\\" + Section).c_str(), 0, nullptr,
                      0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  // The length of a REG_SZ value includes its terminating zero, hence the + 1.
  RegSetValueExA(k, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                 DWORD(Value.size() + 1));
  RegCloseKey(k);
}

// Returns "(none)" when the value is missing, is not a string or does not fit the buffer, so a
// test can tell that from a value that is present but empty.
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
// Fresh stores this path as KVXFile and the command-line calls pass it as --db, so both programs
// work on the same database.
std::string Database() { return Folder() + "\\Vor.KVX"; }

void PutFile(const std::string& Path, const std::string& Bytes) {
  HANDLE h = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  ::WriteFile(h, Bytes.data(), DWORD(Bytes.size()), &n, nullptr);
  CloseHandle(h);
}

// Children go first because RemoveDirectory takes only empty folders. A folder that does not exist
// falls through without harm.
void RemoveTree(const std::string& Dir) {
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((Dir + "\\*").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      // Without this the recursion would re-enter the same folder and climb into its parent.
      if (n == "." || n == "..") continue;
      std::string p = Dir + "\\" + n;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(p);
      } else {
        // DeleteFile refuses read-only files, so the attribute is cleared first.
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(p.c_str());
      }
    } while (FindNextFileA(f, &fd));
    // The search must be closed before the folder is removed, since an open search handle keeps
    // the folder in use.
    FindClose(f);
  }
  RemoveDirectoryA(Dir.c_str());
}

void Fresh() {
  RemoveTree(Folder());
  CreateDirectoryA(env.Work.c_str(), nullptr);
  CreateDirectoryA(Folder().c_str(), nullptr);
  // The key is emptied before KVXFile is written; the other way round would wipe the database path
  // again.
  RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
  SetSetting("Options", "KVXFile", Database());
}

// Sharing for write lets this read a file that another process still has open for writing. A
// missing file and an empty one both give "", so use Exists to tell them apart.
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

// Keeps the trailing backslash: "C:\a\b.exe" gives "C:\a\". With no backslash, npos + 1 wraps to 0
// and the result is empty, so main then takes the whole string as the file name.
std::string FolderOf(const std::string& Path) {
  return Path.substr(0, Path.find_last_of('\\') + 1);
}

// --- Processes ------------------------------------------------------------------

std::string RunOutput(const std::string& Cmd, DWORD* Code) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE rd, wr;
  CreatePipe(&rd, &wr, &sa, 0);
  // The child inherits the write end only; the read end stays with the driver.
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = wr;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  // CreateProcess may write into the command line, so it gets a mutable, zero-terminated copy.
  std::vector<char> line(Cmd.begin(), Cmd.end());
  line.push_back('\0');
  std::string out;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &si, &pi)) {
    // The driver's own write end must go before reading starts: ReadFile reports the end of the
    // pipe only when every write handle is closed, so the loop would otherwise hang.
    CloseHandle(wr);
    char buf[4096];
    DWORD n;
    while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
    // Waiting comes after the pipe is drained, because a child with more output than the pipe
    // holds would block and never exit.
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

// Gives the exit code, DWORD(-1) when the process could not start, or 259 (STILL_ACTIVE) when it
// ran past the timeout and was ended here.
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

std::string TargetFile(const std::string& Name, const std::string& Description) {
  const std::string path = Folder() + "\\" + Name;
  PutFile(path, "x");
  if (!Description.empty()) Describe(path, Description);
  return path;
}

std::string Shown(const std::string& Target) {
  return RunOutput("\"" + env.Cli + "\" show \"" + Target + "\" --db \"" + Database() + "\"");
}

void Describe(const std::string& Target, const std::string& Text) {
  RunOutput("\"" + env.Cli + "\" set \"" + Target + "\" \"" + Text + "\" --db \"" + Database() +
            "\"");
}

// --- Windows --------------------------------------------------------------------

namespace {

// Carries the search into the EnumWindows callback and the result back; hwnd stays null when
// nothing matches.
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
    // FALSE stops the enumeration, so the first match is kept.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND WaitForWindow(HANDLE Process, DWORD Pid, const char* Cls, DWORD TimeoutMs) {
  for (DWORD waited = 0; waited < TimeoutMs; waited += 50) {
    TFound f{Pid, nullptr, Cls};
    EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&f));
    if (f.hwnd) return f.hwnd;
    // Doubles as the 50 ms pause between looks, and gives up at once when the process has ended
    // and no window can come.
    if (WaitForSingleObject(Process, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

std::string Text(HWND h) {
  // WM_GETTEXT is sent directly because GetWindowText does not fetch the text of a control in
  // another process.
  int n = int(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0));
  std::string s(size_t(n) + 1, '\0');
  SendMessageA(h, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(s.data()));
  s.resize(size_t(n));
  return s;
}

// Joins the visible captions in child window order, for example "OK|Cancel".
std::string Buttons(HWND Dialog) {
  std::string out;
  for (HWND b = FindWindowExA(Dialog, nullptr, "Button", nullptr); b;
       b = FindWindowExA(Dialog, b, "Button", nullptr))
    if (IsWindowVisible(b)) out += (out.empty() ? "" : "|") + Text(b);
  return out;
}

std::string ToolTip(DWORD Pid, DWORD TimeoutMs) {
  for (DWORD waited = 0; waited < TimeoutMs; waited += 100) {
    for (HWND h = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); h;
         h = FindWindowExA(nullptr, h, TOOLTIPS_CLASSA, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(h, &pid);
      // A process can own several tooltip windows, most of the time hidden, so only one that is
      // visible and has text counts.
      if (pid == Pid && IsWindowVisible(h) && !Text(h).empty()) return Text(h);
    }
    Sleep(100);
  }
  return std::string();
}

namespace {

// Writes the screen area of the window as a 24-bit BMP.
bool SaveScreenshot(const std::string& Path, HWND Of) {
  RECT r;
  if (!GetWindowRect(Of, &r)) return false;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  // Copies from the screen, not from the window's own DC, so whatever lies over the window is in
  // the picture too.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A positive height makes the rows run bottom-up, which is the order a BMP file stores, so the
  // bits can be written unchanged.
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
    // BMP rows are padded to four bytes: a width of 101 needs 303 bytes and gets 304.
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

}  // namespace

// --- The window under test --------------------------------------------------------

TVor::TVor(const std::string& Target, bool WaitForMain) {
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
  // Checked once after all the attempts, so a start that succeeds on a retry counts as no failure.
  Check(started_, "start " + cmd);
  if (started_ && WaitForMain) Attach();
}

TVor::~TVor() {
  if (!started_) return;
  // A scenario that leaves early must not leave its program running into the next one.
  if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 3);
  CloseHandle(pi_.hThread);
  CloseHandle(pi_.hProcess);
}

void TVor::Attach() {
  hwnd = WaitForWindow(pi_.hProcess, pi_.dwProcessId, "TfrmVor", 30000);
  Check(hwnd != nullptr, "the window appears");
  if (!hwnd) return;
  WaitForInputIdle(pi_.hProcess, 10000);
  memo = FindWindowExA(hwnd, nullptr, "RichEdit20A", nullptr);
  pages = FindWindowExA(hwnd, nullptr, TOOLBARCLASSNAMEA, nullptr);
  // The search goes on after the page toolbar, so this finds the next toolbar among the children.
  tools = FindWindowExA(hwnd, pages, TOOLBARCLASSNAMEA, nullptr);
  zip = FindWindowExA(hwnd, nullptr, WC_LISTVIEWA, nullptr);
  Settle();
}

// Matches by title among all dialogs of the process, where MessageBox takes the first visible one.
// It does not watch for the process ending, so it then waits out the timeout.
HWND TVor::Dialog(const char* Title, DWORD TimeoutMs) {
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

HWND TVor::MessageBox(DWORD TimeoutMs) {
  return WaitForWindow(pi_.hProcess, pi_.dwProcessId, "#32770", TimeoutMs);
}

// Sent messages overtake posted ones, so a single WM_NULL does not prove that posted clicks and
// keys were handled. The pause gives them time, and the second WM_NULL waits until the window
// answers again. The timeouts keep a hung program from blocking the driver.
void TVor::Settle() {
  if (!hwnd) return;
  DWORD_PTR r;
  SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
  Sleep(150);
  SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
}

int TVor::Page() {
  for (int p = 0; p < 5; ++p)
    if (SendMessageA(pages, TB_ISBUTTONCHECKED, kPageBase + p, 0)) return p;
  return -1;
}

// Numbers below kPageBase are page indexes, so 2 is sent as kPageBase + 2 from the page toolbar;
// larger ones are command ids from the tool toolbar. Posting keeps the driver free when the
// command opens a modal dialog.
void TVor::Click(int PageOrId) {
  PostMessageA(hwnd, WM_COMMAND, PageOrId < kPageBase ? kPageBase + PageOrId : PageOrId,
               reinterpret_cast<LPARAM>(PageOrId < kPageBase ? pages : tools));
  Settle();
}

void TVor::Type(const std::string& S) {
  // The cast stops characters above 127 from being sign-extended into a wrong code.
  for (char c : S) PostMessageA(memo, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
  Settle();
}

void TVor::Key(HWND To, WPARAM Vk, bool Down) {
  UINT scan = MapVirtualKeyA(UINT(Vk), 0);
  // The parameter holds repeat count 1, the scan code from bit 16 and, on release, bits 30 and 31.
  // Esc has scan code 1, giving 0x00010001 down and 0xC0010001 up.
  PostMessageA(To, Down ? WM_KEYDOWN : WM_KEYUP, Vk,
               LPARAM(1 | (scan << 16) | (Down ? 0 : 0xC0000000u)));
}

void TVor::Esc() {
  Key(memo, VK_ESCAPE, true);
  Key(memo, VK_ESCAPE, false);
}

bool TVor::Ends(DWORD TimeoutMs) {
  return WaitForSingleObject(pi_.hProcess, TimeoutMs) == WAIT_OBJECT_0;
}

// Gives 259 while the process still runs, so ask only after Ends has returned true.
DWORD TVor::ExitCode() {
  DWORD code = 259;
  GetExitCodeProcess(pi_.hProcess, &code);
  return code;
}

void TVor::Shot(const std::string& Page, HWND Of) {
  // Leaves time for painting before the screen is copied.
  Sleep(300);
  Settle();
  std::string path = env.Shots + "\\" + env.Name + "-" + Page + ".bmp";
  Check(SaveScreenshot(path, Of ? Of : hwnd), "screenshot " + path);
}

void TVor::CloseByEsc() {
  Esc();
  bool ended = Ends();
  Check(ended, "the process ends after Esc");
  if (ended) Check(ExitCode() == 0, "exit code 0 (got " + std::to_string(ExitCode()) + ")");
}

void TVor::Kill() { TerminateProcess(pi_.hProcess, 3), WaitForSingleObject(pi_.hProcess, 5000); }

// --- Input ----------------------------------------------------------------------

// Sends keys as typed, to the window that has the focus.
void Press(std::initializer_list<WORD> Chord) {
  std::vector<INPUT> in;
  for (WORD k : Chord) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  // Keys are released in reverse order: Ctrl, A goes out as Ctrl down, A down, A up, Ctrl up, so
  // the modifier is held throughout.
  for (auto it = Chord.end(); it != Chord.begin();) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *--it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

// Types S as a user would, into the window that has the focus.
void TypeKeys(const std::string& S) {
  std::vector<INPUT> in;
  for (unsigned char c : S) {
    for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
      INPUT i = {};
      i.type = INPUT_KEYBOARD;
      // With KEYEVENTF_UNICODE the scan field carries the character itself, independent of the
      // keyboard layout. Each byte becomes one UTF-16 unit, so this suits ASCII and Latin-1 text.
      i.ki.wScan = WORD(c);
      i.ki.dwFlags = KEYEVENTF_UNICODE | up;
      in.push_back(i);
    }
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

void MoveMouse(int X, int Y) {
  // Goes one pixel to the right first and then to the target, so the pointer really moves even if
  // it was already there.
  for (int d : {1, 0}) {
    INPUT i = {};
    i.type = INPUT_MOUSE;
    // Absolute coordinates span 0 to 65535 over the screen: X 100 on a width of 1024 gives 6400,
    // plus 1. The extra unit keeps the conversion back from falling to the pixel before.
    i.mi.dx = MulDiv(X + d, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    i.mi.dy = MulDiv(Y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &i, sizeof i);
    Sleep(60);
  }
}

// --- Screen pixels --------------------------------------------------------------

COLORREF ScreenPixel(HWND H, int X, int Y) {
  POINT p = {X, Y};
  ClientToScreen(H, &p);
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

// Each channel may differ by up to 48: 255 against 207 still matches, 206 does not.
bool NearColour(COLORREF A, COLORREF B) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(A), GetRValue(B)) <= 48 && d(GetGValue(A), GetGValue(B)) <= 48 &&
         d(GetBValue(A), GetBValue(B)) <= 48;
}

std::string Rgb(COLORREF C) {
  return std::to_string(GetRValue(C)) + "," + std::to_string(GetGValue(C)) + "," +
         std::to_string(GetBValue(C));
}

bool PreviewShows(HWND Image, int X, int Y, COLORREF Colour, DWORD TimeoutMs, COLORREF& Seen) {
  for (DWORD waited = 0;; waited += 50) {
    // Read before the timeout is tested, so even a timeout of 0 looks once. Seen keeps the last
    // colour for the caller's message.
    Seen = ScreenPixel(Image, X, Y);
    if (NearColour(Seen, Colour)) return true;
    if (waited >= TimeoutMs) return false;
    Sleep(50);
  }
}

// --- Checks more than one scenario makes ----------------------------------------

// The File Info values start in one column: the x of the 20th character
// of each line (offsets counted as the control does, one per line end),
// also where a long path went on under its label.
void ValuesLineUp(HWND Memo) {
  std::string text = Text(Memo), cr;
  // Drops the LF of each CR LF pair, so "a\r\nb" counts three characters and the offsets agree
  // with the control's.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) cr += text[i];
  std::vector<int> columns;
  for (size_t at = 0; at < cr.size();) {
    size_t end = cr.find('\r', at);
    if (end == std::string::npos) end = cr.size();
    // Lines of 19 characters or fewer have no value column and are skipped. The low word of the
    // reply is x.
    if (end - at > 19) columns.push_back(LOWORD(SendMessageA(Memo, EM_POSFROMCHAR, at + 19, 0)));
    at = end + 1;
  }
  // Asks for at least six values, so an empty or nearly empty memo cannot pass as aligned.
  bool aligned = columns.size() >= 6;
  std::string xs;
  for (int x : columns) aligned = aligned && x == columns[0], xs += " " + std::to_string(x);
  Check(aligned, "the File Info values line up (x:" + xs + ")");
}

}  // namespace vorgui
