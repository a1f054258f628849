// TfrmVor: the tool window's state and handlers, free of any screen. It
// draws and asks through a TVorView (app/View.h) and reaches the OS only
// through rtl/. The Win32 window forwards its events to the handlers below;
// vorcli and the tests drive the same object over THeadlessView.
//
// Save points. The memo's modified flag is the only record of unsaved
// changes. ScriviDB writes the memo under MemoKey / MemoName when, and only
// when, it is set; it runs when a page holding an editable description
// (0 or 3) is left and on closing. LeggiDB clears the flag on every load
// except the one found through the name record, which stays marked so that
// the next save point copies the description to the new full key.
//
// Re-entrancy. The database lets pending window messages through at its
// progress steps (open, close, pack). While it works (DatabaseBusy()),
// every handler that would reach it is held back: clicks and keys are
// dropped, a close asked for (Esc, deactivation) is remembered and runs
// when the handler that called the database has finished.
//
// Failures. An exception that leaves a handler is shown through the view's
// error display; it never ends the program. Closing runs every step even
// when one fails, reporting each failure.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Clean.h"
#include "app/PicInfo.h"
#include "app/View.h"
#include "archive/Arkvue.h"
#include "kvx/KVX.h"
#include "rtl/Settings.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

class TUnBase;

// How the program was started, and what a headless user changes.
struct TVorStart {
  bool HasArgument = false;
  std::string Argument;  // argument 1, quotes removed
  // The argument could not be held in single-byte text exactly (characters
  // outside the code page): the target opens read-only with a notice.
  bool ArgumentLossy = false;
  std::string SettingsKey = "Software\\Halvane\\Vorendo?";
  std::string SettingsFile;   // POSIX only: replaces the default INI file
  std::string ExeFolder;      // with its delimiter; empty: the executable's
  bool UseTempFolder = true;  // false: act as if the system gave none (tests)
  std::string TempFolder;     // empty: the system's
  std::string DatabaseFile;   // non-empty: used instead of the settings' choice
  // The database's lookup caches (TKVX::SetLookupCacheFolder); empty: none.
  std::string LookupCacheFolder;
  // Opens the database read-only and refuses a missing one (vorcli's
  // commands that only read).
  bool ReadOnlyDatabase = false;
  // No window: closing writes only the change count of the settings.
  bool Headless = false;
};

// Where a description shown on the Description page came from.
enum class TDescSource {
  None,
  FullKey,
  NameRecord,  // SourceDetail: the full key the name record named
  BareName,
  DescriptIon,
  FilesBbs,
  ArchiveEntry,  // SourceDetail: the entry's file name
};

// Keys the window's shortcuts look at (virtual-key codes).
enum : int { vkEscape = 0x1B, vkF1 = 0x70 };
enum : int { vkDelete = 0x2E };
enum TShiftFlags : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// The rank of an archive entry as a description file, from its output or
// stored name: 11 VENDINFO.DIZ ... 1 source and HTML files; 0 never chosen.
int DescriptionRank(const std::string& FN);

class TfrmVor : public TComponent {
 public:
  TfrmVor(TVorView& View, TVorStart Start);
  ~TfrmVor() override;
  const char* ClassName() const override { return "TfrmVor"; }

  // --- Window state -----------------------------------------------------------
  std::string TargetPath;
  std::string TargetName;
  bool IsFolder = false;
  std::string MemoKey;
  std::string MemoName;
  std::string TempPath;
  std::string DatabaseFile;
  int ChangeCount = 0;
  int SplitX = 140;
  bool ImageLoaded = false;
  int SavedImageWidth = 0;
  int BestRank = 0;
  bool EntryChosen = false;
  std::string FontName = "MS Sans Serif";
  int FontSize = 8;
  int32_t FontColor = kWindowTextColor;
  bool KeepOpen = false;
  bool Dragging = false;
  int DragStartX = 0;
  std::unique_ptr<TStringList> FileNames;
  std::unique_ptr<TMemoryStream> DescStream;

  // The platform's code of the system colour for window text.
  static constexpr int32_t kWindowTextColor = int32_t(0xFF000008);
  static constexpr int32_t kDefaultMemoColor = 49348607;  // 0x02F0FFFF
  // Declared unpacked sizes above this are never chosen by the lookup.
  static constexpr int64_t kMaxDescriptionFile = 4 * 1024 * 1024;

  int CurrentPage() const { return page_; }
  TKVX& KVX() { return *kvx_; }
  TArkvue& Arkvue2() { return *arkvue2_; }
  // The memo may be edited: the database is open for writing.
  bool DatabaseWritable() const { return dbWritable_; }
  bool DatabaseBusy() const { return dbBusy_ > 0; }
  TDescSource LastSource() const { return source_; }
  const std::string& SourceDetail() const { return sourceDetail_; }
  // Set when the database was saved under another name because another
  // window had changed the file meanwhile: that name.
  const std::string& SavedElsewhere() const { return savedElsewhere_; }

  // Commands of other pages that the keyboard table reaches: Cerca (the
  // Search dialog), Clean and CallHelp. Unset: the key does nothing.
  std::function<void()> OnCerca, OnClean, OnCallHelp;

  // --- Start-up, closing, activation ------------------------------------------
  void FormCreate();
  // Closing; always lets the window close. Runs once.
  void FormCloseQuery();
  void FormDeactivate();
  // Esc closes on its key-down in the window itself.
  void FormKeyDown(int Key, unsigned Shift);
  void FormKeyUp(int Key, unsigned Shift);
  void FormResize();
  void FormPaint();
  bool Closed() const { return closed_; }

  // --- Layout -------------------------------------------------------------------
  void CursorHome();
  void SetMargins();
  void AllUp();
  void NoList();
  void pnlSplitMouseDown(bool LeftButton, int X);
  void pnlSplitMouseMove(int X);
  void pnlSplitMouseUp(bool LeftButton);

  // --- Buttons --------------------------------------------------------------------
  void btnLockClick();
  void btnAutoLoadClick();
  void btnDescriptionClick();
  void btnFileInfoClick();
  void btnArchiveListClick();
  void imgVor2DblClick();
  void LoadImage();

  // --- Descriptions (app/Descriptions.cpp) ----------------------------------------
  void LeggiDB(const std::string& FullKey, const std::string& NameKey);
  void ScriviDB();
  void GetDescriptIon(const std::string& Path, std::string& Text);

  // --- File Info page -------------------------------------------------------------
  void FileInfo();

  // --- Archive page and in-archive lookup (app/Archives.cpp) ------------------
  void Arkvue2Activate(TObject* Sender);
  void Arkvue2Read(TObject* Sender, int32_t Offset, int32_t Filenum);
  void Arkvue2Deactivate(TObject* Sender);
  void UnZIP1Begin(TObject* Sender, const std::string& FN, int32_t RecNum, bool& Extract);
  void UnZIP1End(TObject* Sender, const std::string& FN, bool CRC_PASS);

  // --- Search (app/Search.cpp) ------------------------------------------------
  // The Search dialog (btnSearchClick, Ctrl+F, Alt+S).
  void Cerca();
  void btnSearchClick() { Cerca(); }
  // The find dialog's find-next: fills lstFiles and shows page 3.
  void FindDialog1Find();
  void btnSearchResultClick();
  // FromList: the list itself calls (its click, its selection moved); false
  // for TfrmVor's own call, which works on any page.
  void lstFilesClick(bool FromList);
  // Before the selection moves with the mouse: saves a modified memo.
  void lstFilesMouseDown(bool LeftButton);
  void lstFilesDblClick(bool FromList);
  // Delete removes the selected entry (after the question). A selection
  // moved by the keyboard saves a modified memo in lstFilesClick.
  void lstFilesKeyDown(int Key, unsigned Shift);
  // The search over every description: the matching keys, unsorted (in
  // the database's order). An empty text matches nothing.
  std::vector<std::string> SearchKeys(const std::string& Text);
  // Deletes the item under Key and, when it points to Key, the name record
  // of Key's file name part. False when there is no such item.
  bool DeleteEntry(const std::string& Key);

  // --- Clean-up (app/Clean.cpp) ---------------------------------------------------
  void Clean();
  void btnCleanClick() { Clean(); }
  // Collects the names of every file under the scan roots into ScanNames.
  void scanFile();
  // Adds the file names of Dir and of its subfolders (links and junctions
  // are not followed, other file systems not entered).
  void cercaFile(const std::string& Dir);
  // One pass over the database with the names scanned; changes nothing.
  TCleanPlan PlanClean();
  // Set: replaces the scan roots, and only keys under them may be deleted.
  std::vector<std::string> CleanRoots;
  TNameSet ScanNames;
  TCleanStats LastClean;
  // Called now and then while scanning with the number of files so far.
  std::function<void(int64_t Files)> OnScanProgress;

  // --- Memo commands, About, help (app/MemoCommands.cpp) --------------------------
  void btnCopyClick();
  void mnuCopyClick() { btnCopyClick(); }
  void btnPasteClick();
  void mnuPasteClick() { btnPasteClick(); }
  void Print();
  void btnPrintClick() { Print(); }
  void mnuPrintClick() { Print(); }
  void btnFontClick();
  void mnuFontClick();
  void mnuColorMemoClick();
  void btnAboutClick();
  // The About page's lines.
  std::vector<std::string> AboutLines();
  // The help page (vor.html beside the executable), by its full path.
  void CallHelp();
  void btnHelpClick() { CallHelp(); }
  void mnuHelpClick() { CallHelp(); }
  std::string HelpFile();
  // The maker's home page ("Options"\"HomePage", https: only), else help.
  void Image1DblClick();
  std::string HomePage();

  // Resolves TargetPath, TargetName, IsFolder, MemoKey, MemoName from
  // argument 1 (start-up step 3); public for front ends that use a page
  // without the rest of the start-up.
  void ResolveTarget();

 private:
  friend class TDatabaseCall;

  // Runs Body; an exception that leaves it goes to the error display.
  void Guard(const std::function<void()>& Body);
  // Input handlers are dropped while the database works.
  bool HeldBack() const { return dbBusy_ > 0 || closed_; }
  void RequestClose();
  void ReadSettings();
  // The executable's folder with its delimiter (TVorStart::ExeFolder when
  // given), found the first time it is needed.
  const std::string& ExeFolder();
  void PlaceWindow();
  void OpenDatabase();
  void CloseDatabase();
  void SetPage(int Page) { page_ = Page; }
  void LoadItem(bool Modified);
  void LookInArchive(const std::string& FullKey);
  // LeggiDB's sources; Target: the start-up stop without an argument applies.
  void ReadDescription(const std::string& FullKey, const std::string& NameKey, bool Target);
  // Saves a modified memo before the shown entry changes.
  void SaveBeforeMove();
  bool BackupDatabase();
  std::vector<std::string> scanRoots_;  // the roots of the running scan
  void Pack();
  void LoadImageNow(bool Explicit);

  TVorView& view_;
  TVorStart start_;
  std::unique_ptr<TSettings> settings_;
  TKVX* kvx_;         // owned as a component
  TArkvue* arkvue1_;  // detection (and declared sizes) for the lookup
  TArkvue* arkvue2_;  // the Archive File List page
  int page_ = pgDescription;
  bool dbWritable_ = false;
  int dbBusy_ = 0;
  int handlerDepth_ = 0;  // handlers running (Guard)
  bool closePending_ = false;
  bool closed_ = false;
  TPreviewState preview_;
  TDescSource source_ = TDescSource::None;
  std::string sourceDetail_;
  std::string savedElsewhere_;
  // The lookup's declared sizes by output file name, in archive order.
  std::unordered_map<std::string, std::deque<int64_t>> declared_;
};

// Marks the database as working for the length of one call (its open,
// close, pack and saves), so that handlers reached through the messages it
// lets through are held back; a close asked for meanwhile runs afterwards.
class TDatabaseCall {
 public:
  explicit TDatabaseCall(TfrmVor& Form) : form_(Form) { ++form_.dbBusy_; }
  ~TDatabaseCall();
  TDatabaseCall(const TDatabaseCall&) = delete;
  TDatabaseCall& operator=(const TDatabaseCall&) = delete;

 private:
  TfrmVor& form_;
};
