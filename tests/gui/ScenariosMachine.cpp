// GUI scenarios that reach beyond the window: the database shared with
// vorcli, set-up mode with its installer, a high DPI, and printing.
#include "tests/gui/Scenarios.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/gui/GuiHarness.h"

namespace vorgui {

// The build's window and vorcli share their folder and so their default
// database (no database named in the settings): what the window stores on
// Esc, vorcli show prints.
void SameDatabase() {
  RegDeleteKeyValueA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Options").c_str(), "KVXFile");
  Check(FolderOf(env.Vor) == FolderOf(env.Cli),
        "vor.exe and vorcli.exe lie in one folder (" + FolderOf(env.Vor) + ")");
  const std::string db = FolderOf(env.Vor) + "Vor.KVX", lock = db + ".lck";
  const bool hadDb = Exists(db), hadLock = Exists(lock);
  const std::string target = TargetFile("shared database.txt");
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

namespace {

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

}  // namespace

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
  const std::string target = TargetFile("large.txt", "Read at 144 DPI");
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

namespace {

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

}  // namespace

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
  const std::string target = TargetFile("printme.txt");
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

}  // namespace vorgui
