// GUI scenarios of the dialogs and the search: find and delete, the About
// page, the font and colour dialogs, the clean-up's question, tool tips.
#include "tests/gui/Scenarios.h"

#include <windows.h>

#include <string>

#include "tests/gui/GuiHarness.h"

namespace vorgui {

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
  const std::string target = TargetFile("about.txt", "described");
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
  const std::string target = TargetFile("clean.txt", "stays");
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

// Resting the mouse on a button shows its hint: tool bar and page bar.
void ToolTips() {
  const std::string target = TargetFile("tips.txt");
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

}  // namespace vorgui
