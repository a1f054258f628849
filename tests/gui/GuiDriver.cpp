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
//
// The harness (process start, windows, input, screenshots, pixels, the
// registry) is in GuiHarness.h; the scenarios are in Scenarios*.cpp.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/gui/GuiHarness.h"
#include "tests/gui/Scenarios.h"

using namespace vorgui;

namespace {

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
