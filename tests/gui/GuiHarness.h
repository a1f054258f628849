// The GUI driver's harness: what every scenario uses to start vor.exe, find
// and act on its windows as a user would, and read back what the user would
// see or what stayed behind (the screen, the registry, files, the database
// through vorcli).
//
// One scenario runs per driver process, on its one thread. main sets env
// once before the scenario starts; Check counts the failed checks in
// failures, which decide the exit code. Paths are Windows paths (HostPath
// turns the build's POSIX ones into Wine's Z: form).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vorgui {

// What the command line names: the programs, the folders, the scenario.
struct TEnv {
  std::string Vor, Cli, Work, Shots, Fixtures, Name, Source;
};
extern TEnv env;
extern int failures;  // checks that failed so far

// Prints one line per check ("ok: ..." or "FAILED: ...") and counts a failure.
void Check(bool ok, const std::string& what);

// Paths from the build arrive in POSIX form; Wine maps "/" to drive Z:.
std::string HostPath(std::string p);
std::string Quoted(const std::string& S);

inline constexpr char kKey[] = "Software\\Halvane\\Vorendo?";
inline constexpr int kPageBase = 100;  // command id of page button N: 100 + N
enum { pgDescription = 0, pgFileInfo = 1, pgAbout = 2, pgSearchResult = 3, pgArchiveList = 4 };

// --- Registry: the program's settings, one subkey per section ------------------

void SetSetting(const std::string& Section, const std::string& Name, const std::string& Value);
// The value, or "(none)" when it is not there.
std::string Setting(const std::string& Section, const std::string& Name);

// --- Files ----------------------------------------------------------------------

// The scenario's own folder under the work folder, and its database there.
std::string Folder();
std::string Database();
void PutFile(const std::string& Path, const std::string& Bytes);
void RemoveTree(const std::string& Dir);
// The file Name, of one byte, in the scenario's folder, described as
// Description unless that is empty: its path.
std::string TargetFile(const std::string& Name, const std::string& Description = "");
// A fresh folder, the settings emptied, the database in the folder.
void Fresh();
// The file's bytes; "" when it cannot be opened.
std::string ReadFileText(const std::string& Path);
bool Exists(const std::string& Path);
// Path up to and with its last "\".
std::string FolderOf(const std::string& Path);

// --- Processes ------------------------------------------------------------------

// Runs a console program and returns its standard output, line ends at its
// end removed; its exit code into *Code when given.
std::string RunOutput(const std::string& Cmd, DWORD* Code = nullptr);
// Starts Cmd without handles of ours and waits for it to end: its exit
// code, or 259 (still active) when it was still running after TimeoutMs and
// had to be ended.
DWORD RunWait(const std::string& Cmd, DWORD TimeoutMs);
// The description of Target in the scenario's database (vorcli show), and
// storing one there (vorcli set).
std::string Shown(const std::string& Target);
void Describe(const std::string& Target, const std::string& Text);

// --- Windows --------------------------------------------------------------------

// The process's visible top-level window of class Cls, waited for; null
// when the time is up or the process ended.
HWND WaitForWindow(HANDLE Process, DWORD Pid, const char* Cls, DWORD TimeoutMs);
std::string Text(HWND h);
// The captions of a dialog's visible buttons, in their order, joined by "|".
std::string Buttons(HWND Dialog);
// The text of the process's visible tool tip, waited for; "" when none came.
std::string ToolTip(DWORD Pid, DWORD TimeoutMs);

// The window on one target: vor.exe started on it (the creation tried up to
// three times, for a Wine that fails one outright), its controls found once
// the main window is shown. The process is ended, if still running, when the
// object goes. hwnd stays null when the window did not appear (checked).
class TVor {
 public:
  // WaitForMain false: Attach() later, once what comes first (a message
  // box) has been dealt with.
  explicit TVor(const std::string& Target, bool WaitForMain = true);
  ~TVor();
  TVor(const TVor&) = delete;
  TVor& operator=(const TVor&) = delete;

  void Attach();
  // A top-level dialog of the process titled Title.
  HWND Dialog(const char* Title, DWORD TimeoutMs = 10000);
  HWND MessageBox(DWORD TimeoutMs = 15000);
  // Lets the window handle what was sent (a synchronous round trip).
  void Settle();
  // The page button that is down, -1 for none.
  int Page();
  // A page button (0..4) or a tool bar command id, as its click sends it.
  void Click(int PageOrId);
  // Characters into the memo.
  void Type(const std::string& S);
  void Key(HWND To, WPARAM Vk, bool Down);
  void Esc();
  bool Ends(DWORD TimeoutMs = 15000);
  DWORD ExitCode();
  // Saves the screen area of Of (the window by default) as
  // SHOT_DIR\SCENARIO-PAGE.bmp.
  void Shot(const std::string& Page, HWND Of = nullptr);
  // Esc closes the window and the process ends with code 0.
  void CloseByEsc();
  void Kill();

  HWND hwnd = nullptr, memo = nullptr, pages = nullptr, tools = nullptr, zip = nullptr;

 private:
  bool started_ = false;
  PROCESS_INFORMATION pi_ = {};
};

// --- Input, as a user gives it, to the window that has the focus -----------------

void Press(std::initializer_list<WORD> Chord);
void TypeKeys(const std::string& S);
// To a screen point, with a step on the way so that the move is seen.
void MoveMouse(int X, int Y);

// --- Screen pixels --------------------------------------------------------------

// The colour on the screen at a client point of H.
COLORREF ScreenPixel(HWND H, int X, int Y);
// Each channel within 48 of the other's.
bool NearColour(COLORREF A, COLORREF B);
std::string Rgb(COLORREF C);
// The client point X, Y of Image shows Colour, waited for up to TimeoutMs;
// the colour last seen into Seen.
bool PreviewShows(HWND Image, int X, int Y, COLORREF Colour, DWORD TimeoutMs, COLORREF& Seen);

// --- Checks more than one scenario makes ----------------------------------------

// The File Info values start in one column.
void ValuesLineUp(HWND Memo);

}  // namespace vorgui
