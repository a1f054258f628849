// Setup mode of vor.exe: started without arguments under the name SETUP.EXE,
// the program only launches the system's INF installer on Vor.INF beside it.
#pragma once

namespace vor {

// True when setup mode applies; the installer has then been launched (fire
// and forget: a failed start or a missing Vor.INF says nothing) and the
// caller exits with code 0 without creating a window.
bool RunSetupMode();

}  // namespace vor
