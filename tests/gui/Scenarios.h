// The GUI scenarios, one function each, grouped in files by what they
// exercise. main runs one per process, in a fresh folder with the settings
// emptied (Fresh); it reports through Check.
#pragma once

namespace vorgui {

// Starting and closing (ScenariosStartClose.cpp).
void Smoke();
void Describe();
void PageSwitch();
void Deactivate();
void Settings();
void MessageBoxEsc();
void EndSession();
void Moved();

// Archives and folder description files (ScenariosArchives.cpp).
void Archive();
void DescriptIon();
void ArchiveDiz();

// The picture preview (ScenariosPreview.cpp).
void Preview();
void PreviewBig();

// Dialogs and search (ScenariosDialogs.cpp).
void Search();
void AboutAndDialogs();
void CleanCancelled();
void ToolTips();

// Beyond the window: shared database, set-up, DPI, printing
// (ScenariosMachine.cpp).
void SameDatabase();
void SetupMode();
void HighDpi();
void Print();

// The stub installer of the set-up scenario: appends its command line and
// its own path to the file VORGUI_RECORD names. Exit code 0, 1 on failure.
int RecordInstallerStart();

}  // namespace vorgui
