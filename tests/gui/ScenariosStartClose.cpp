// GUI scenarios of starting and closing: the window's first look, what it
// opens on, what is saved when it closes (Esc, deactivation, a page switch,
// the end of the session) and the settings it writes.
#include "tests/gui/Scenarios.h"

#include <windows.h>

#include <string>

#include "tests/gui/GuiHarness.h"

namespace vorgui {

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
  const std::string target = TargetFile("switch.txt", "first");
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
  const std::string target = TargetFile("deact.txt", "kept");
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
  const std::string target = TargetFile("set.txt");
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
  const std::string target = TargetFile("box.txt", "read only");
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
  const std::string target = TargetFile("session.txt", "before");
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

}  // namespace vorgui
