// TfrmVor: start-up, settings, closing, activation, keyboard, layout and
// the page buttons other than the Description page's.
#include "app/Main.h"

#include <algorithm>

#include "app/Database.h"
#include "app/FileInfo.h"
#include "app/PicInfo.h"
#include "app/Target.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

const char kTitle[] = "Vorendo ? - ";
const char kNoticeCaption[] = "Vorendo? - Database";

// Sections and values of the settings.
const char kPosition[] = "Position";
const char kOptions[] = "Options";
const char kFont[] = "Font";
const char kMemo[] = "Memo";
const char kPix[] = "Pix";

}  // namespace

// Being a destructor, this also runs when the database call throws; otherwise dbBusy_ would stay
// raised and RequestClose would postpone closing for good.
TDatabaseCall::~TDatabaseCall() { --form_.dbBusy_; }

TfrmVor::TfrmVor(TVorView& View, TVorStart Start)
    : TComponent(nullptr), view_(View), start_(std::move(Start)) {
  settings_ = std::make_unique<TSettings>(start_.SettingsKey, start_.SettingsFile);
  kvx_ = new TKVX(this);
  kvx_->SetName("KVX");
  kvx_->SetCacheSize(65536);
  kvx_->SetCompression(false);
  kvx_->SetSaveOnClose(true);
  kvx_->SetUseGrepMatch(false);
  // Called only when the file changed on disk since the open: the save is
  // about to go to the "1." name (OK stays false). The name is worked out
  // here as the component will choose it.
  // HOOK(kvx-saved-name): once the database component reports the name it
  // saved under, take it from there instead.
  kvx_->BeforeOverWrite = [this](TObject*, bool&) {
    std::string folder = rtl::ExtractFilePath(kvx_->FileName());
    std::string name = rtl::ExtractFileName(kvx_->FileName());
    // The prefix is added at least once and again while the name is taken: for d.kvx with 1.d.kvx
    // already there, the result is 1.1.d.kvx.
    do name = "1." + name;
    while (rtl::FileExists(folder + name));
    savedElsewhere_ = folder + name;
  };

  OnCerca = [this] { Cerca(); };
  OnClean = [this] { Clean(); };
  OnCallHelp = [this] { CallHelp(); };

  arkvue1_ = new TArkvue(this);
  arkvue1_->SetName("Arkvue1");
  arkvue1_->SetFileSpec("*.*");
  arkvue1_->SetZipCmntBufSize(0);
  arkvue2_ = new TArkvue(this);
  arkvue2_->SetName("Arkvue2");
  arkvue2_->SetFileSpec("*.*");
  arkvue2_->SetZipCmntBufSize(0);
  arkvue2_->SetShowBlankDirs(false);
  arkvue2_->OnActivate = [this](TObject* S) { Arkvue2Activate(S); };
  arkvue2_->OnRead = [this](TObject* S, int32_t O, int32_t F) { Arkvue2Read(S, O, F); };
  arkvue2_->OnDeactivate = [this](TObject* S) { Arkvue2Deactivate(S); };
}

TfrmVor::~TfrmVor() {
  // A window that never closed (a front end that only used a page) leaves
  // the database unsaved rather than writing from a destructor.
  if (kvx_->Active()) {
    kvx_->SetReadOnly(true);
    kvx_->SetSaveOnClose(false);
  }
}

// Runs a handler's body and turns a standard exception into an error display, so that the caller
// carries on. Guards may nest: handlerDepth_ counts them, and only the outermost one, with no
// database call under way, carries out a postponed close.
void TfrmVor::Guard(const std::function<void()>& Body) {
  ++handlerDepth_;
  try {
    Body();
  } catch (const std::exception& e) {
    view_.ShowError(e.what());
  }
  // A close asked for while the database worked runs once the handler
  // that called it has finished.
  if (--handlerDepth_ == 0 && dbBusy_ == 0 && closePending_ && !closed_) {
    // Cleared before the call, because closing can lead through FormCloseQuery back into Guard,
    // and one request must close only once.
    closePending_ = false;
    view_.Close();
  }
}

// --- Start-up ---------------------------------------------------------------

const std::string& TfrmVor::ExeFolder() {
  // Asked for only when needed: a start on a given database never is.
  if (start_.ExeFolder.empty()) start_.ExeFolder = rtl::ExeFolder();
  return start_.ExeFolder;
}

void TfrmVor::ResolveTarget() {
  // The leading :: is needed to reach the free function, since the plain name would find this
  // method.
  TTarget t = ::ResolveTarget(start_.HasArgument ? start_.Argument : std::string());
  TargetPath = t.Path;
  TargetName = t.Name;
  IsFolder = t.IsFolder;
  MemoKey = TargetPath;
  MemoName = TargetName;
}

void TfrmVor::ReadSettings() {
  TSettings& s = *settings_;
  TSettings::TReadBatch batch(s);  // one look at the store for all of them
  TRect r;
  r.Width = s.ReadInteger(kPosition, "Width", 450);
  r.Height = s.ReadInteger(kPosition, "Height", 160);
  r.Left = s.ReadInteger(kPosition, "Left", 10);
  r.Top = s.ReadInteger(kPosition, "Top", 5);
  view_.SetBounds(r);
  ChangeCount = s.ReadInteger(kPosition, "Changes", 0);
  SplitX = s.ReadInteger(kPosition, "Splitx", 140);
  const std::string kvxFile = s.ReadString(kOptions, "KVXFile", "");
  TDatabaseChoice db;
  // A database named at start wins over the stored setting. ReadOnly and Notice then keep their
  // defaults, and the program's folder is not looked up.
  if (!start_.DatabaseFile.empty())
    db.Path = start_.DatabaseFile;
  else
    db = ChooseDatabase(kvxFile, ExeFolder());
  DatabaseFile = db.Path;
  // The flag is only ever raised here, so a start that asked for read-only stays that way whatever
  // the choice says.
  if (db.ReadOnly) start_.ReadOnlyDatabase = true;
  if (!db.Notice.empty() && !start_.Headless) view_.Information(kNoticeCaption, db.Notice);
  // The members' present values serve as fallbacks, so a font that was never stored leaves them
  // unchanged.
  FontName = s.ReadString(kFont, "Name", FontName);
  FontSize = s.ReadInteger(kFont, "Size", FontSize);
  FontColor = s.ReadInteger(kFont, "Color", FontColor);
  view_.SetMemoDefaultFont({FontName, FontSize, FontColor});
  view_.SetMemoColor(s.ReadInteger(kMemo, "Color", kDefaultMemoColor));
  view_.SetToolButtonDown(TToolButton::AutoLoad, s.ReadBool(kPix, "AutoLoad", true));
  view_.SetToolButtonDown(TToolButton::Lock, s.ReadBool(kOptions, "Lock", false));
}

// Keeps the window on the work area of its monitor: size first (never
// larger than the area), then position.
void TfrmVor::PlaceWindow() {
  TRect r = view_.Bounds();
  const TRect wa = view_.WorkArea();
  if (wa.Width <= 0 || wa.Height <= 0) return;
  r.Width = std::min(r.Width, wa.Width);
  r.Height = std::min(r.Height, wa.Height);
  if (r.Left < wa.Left) r.Left = wa.Left + 1;
  if (r.Top < wa.Top) r.Top = wa.Top + 1;
  // The 5 leaves a small gap at the edge: on an area 1024 wide starting at 0, a window 450 wide at
  // 900 would end at 1350, so it moves to 569.
  if (r.Left + r.Width > wa.Left + wa.Width) r.Left = wa.Left + wa.Width - r.Width - 5;
  if (r.Top + r.Height > wa.Top + wa.Height) r.Top = wa.Top + wa.Height - r.Height - 5;
  // A window as wide as the area comes out of the step above at -5 because of that gap; this
  // brings it back to the area's edge. The same holds for the height.
  r.Left = std::max(r.Left, wa.Left);
  r.Top = std::max(r.Top, wa.Top);
  view_.SetBounds(r);
}

void TfrmVor::OpenDatabase() {
  // Starts as false, so an exception on the way out leaves the database marked as not writable.
  dbWritable_ = false;
  // A read-only start needs a file that is already there. The exception ends in FormCreate, which
  // shows its text and goes on without a database.
  if (start_.ReadOnlyDatabase && !rtl::FileExists(DatabaseFile))
    throw EKVXFileError(kvx::KVXMessage(kvx::msgFileNotFound, DatabaseFile));
  // A path the database cannot store exactly forces read-only too, so nothing is written under a
  // wrong key.
  kvx_->SetReadOnly(start_.ReadOnlyDatabase || start_.ArgumentLossy);
  kvx_->SetLookupCacheFolder(start_.LookupCacheFolder);
  {
    // Setting the file name is what opens the database, so the read-only flag and cache folder
    // have to be set before it. The inner block ends the busy count before the result is looked
    // at.
    TDatabaseCall call(*this);
    kvx_->SetFileName(DatabaseFile);
  }
  dbWritable_ = kvx_->Active() && !kvx_->ReadOnly();
}

// The order matters. The target comes first because the title shows its path, the settings come
// next because they choose DatabaseFile, and the database must have been tried before LeggiDB
// fills the memo. The steps are guarded separately, so a failure in one still lets the window come
// up.
void TfrmVor::FormCreate() {
  FileNames = std::make_unique<TStringList>();
  DescStream = std::make_unique<TMemoryStream>();
  TempPath = start_.UseTempFolder
                 ? (start_.TempFolder.empty() ? rtl::TempFolder() : start_.TempFolder)
                 : std::string();
  ImageLoaded = false;
  IsFolder = false;
  ResolveTarget();
  Guard([&] {
    ReadSettings();
    view_.SetListsLook({FontName, FontSize, FontColor}, view_.MemoColor());
    PlaceWindow();
    view_.SetTitle(kTitle + TargetPath);
  });
  // The database: a failure leaves the memo read-only with the reason
  // shown, and the other sources of a description still work.
  try {
    OpenDatabase();
  } catch (const std::exception& e) {
    dbWritable_ = false;
    view_.ShowError(e.what());
  }
  // At most one of the two notices appears. The second is for a database that turned out read-only
  // unasked; when the start options or the choice in ReadSettings asked for it, nothing is said
  // here.
  if (start_.ArgumentLossy && !start_.Headless)
    view_.Information(kNoticeCaption,
                      "The path " + TargetPath +
                          " holds characters the description database cannot store: "
                          "its description is shown but cannot be changed.");
  else if (kvx_->Active() && kvx_->ReadOnly() && !start_.Headless && !start_.ReadOnlyDatabase)
    view_.Information(kNoticeCaption, kvx::KVXMessage(kvx::msgReadOnly, DatabaseFile) +
                                          ": the descriptions cannot be changed.");
  Guard([&] {
    NoList();
    LeggiDB(TargetPath, TargetName);
  });
  // dbWritable_ is true only after a successful open without read-only, so in the other cases the
  // memo can be read but not typed in.
  view_.SetMemoReadOnly(!dbWritable_);
  SetPage(pgDescription);
  AllUp();
  view_.SetPageButtonDown(pgDescription, true);
  // With no description to show, the File Info page opens instead, through the same handler as its
  // button. That handler compares page_, which is why the Description page is set before it.
  if (view_.MemoLineCount() == 0) {
    Guard([&] { btnFileInfoClick(); });
    AllUp();
    view_.SetPageButtonDown(pgFileInfo, true);
  }
  SetMargins();
  KeepOpen = false;
}

// --- Closing ------------------------------------------------------------------

void TfrmVor::CloseDatabase() {
  // Emptied first, so that a name found below can only come from a save made during this close.
  savedElsewhere_.clear();
  {
    // An empty file name closes the database. The save on closing may call BeforeOverWrite, which
    // fills savedElsewhere_, so the test for the notice has to follow this block.
    TDatabaseCall call(*this);
    kvx_->SetFileName("");
  }
  if (!savedElsewhere_.empty() && !start_.Headless)
    view_.Information(kNoticeCaption, "Another window changed " + DatabaseFile +
                                          " meanwhile: the descriptions were saved in " +
                                          savedElsewhere_ + ".");
}

void TfrmVor::FormCloseQuery() {
  if (closed_) return;
  // Set before any work, so a second request made while saving returns at once and Guard starts no
  // further close.
  closed_ = true;
  if (page_ == pgDescription || page_ == pgSearchResult) Guard([&] { ScriviDB(); });
  TSettings& s = *settings_;
  if (!start_.Headless) {
    Guard([&] {
      // The bounds of a maximized window are not the size to come back to, so the values stored
      // earlier are kept.
      if (!view_.Maximized()) {
        TRect r = view_.Bounds();
        s.WriteInteger(kPosition, "Width", r.Width);
        s.WriteInteger(kPosition, "Height", r.Height);
        s.WriteInteger(kPosition, "Left", r.Left);
        s.WriteInteger(kPosition, "Top", r.Top);
      }
    });
  }
  Guard([&] {
    // The change count is stored for a headless run too, unlike the font and colors after it.
    s.WriteInteger(kPosition, "Changes", ChangeCount);
    if (start_.Headless) return;
    s.WriteString(kFont, "Name", FontName);
    s.WriteInteger(kFont, "Size", FontSize);
    s.WriteInteger(kFont, "Color", FontColor);
    s.WriteInteger(kMemo, "Color", view_.MemoColor());
  });
  // Comes after ScriviDB, which needs the database still open. Its own Guard makes sure that
  // settings that cannot be written do not keep the database from being closed.
  Guard([&] { CloseDatabase(); });
  FileNames.reset();
  DescStream.reset();
}

void TfrmVor::RequestClose() {
  if (closed_) return;
  // Closing now would take the database away from a handler or call still using it. The request is
  // only noted, and the outermost Guard carries it out when it ends.
  if (dbBusy_ > 0 || handlerDepth_ > 0) {
    closePending_ = true;
    return;
  }
  view_.Close();
}

void TfrmVor::FormDeactivate() {
  if (KeepOpen || view_.ToolButtonDown(TToolButton::Lock)) return;
  RequestClose();
}

// --- Keyboard -----------------------------------------------------------------

void TfrmVor::FormKeyDown(int Key, unsigned Shift) {
  if (Key == vkEscape) RequestClose();
}

void TfrmVor::FormKeyUp(int Key, unsigned Shift) {
  if (HeldBack()) return;
  // Compared for equality rather than by bit, so Ctrl+Shift+F matches nothing. F1 is tested
  // without Shift and works with any modifier.
  const bool altOnly = Shift == ssAlt, ctrlOnly = Shift == ssCtrl;
  std::function<void()>* command = nullptr;
  if (Key == vkF1 || (altOnly && Key == 'H'))
    command = &OnCallHelp;
  else if (altOnly && Key == 'C')
    command = &OnClean;
  else if ((ctrlOnly && Key == 'F') || (altOnly && Key == 'S'))
    command = &OnCerca;
  // Calling an empty std::function would throw, so a command without a handler is passed over.
  if (command && *command) Guard(*command);
}

void TfrmVor::FormResize() { CursorHome(); }

// --- Layout ---------------------------------------------------------------------

void TfrmVor::CursorHome() { view_.MemoCaretHome(); }

void TfrmVor::SetMargins() {
  view_.SetMemoMargins(5, 3, view_.MemoClientWidth() - 5, view_.MemoClientHeight());
}

void TfrmVor::AllUp() {
  for (int p = 0; p < kPageCount; ++p) view_.SetPageButtonDown(TPage(p), false);
}

void TfrmVor::NoList() {
  // Read before the panels change, since the calls below can alter both widths. With a memo of 300
  // and no preview, a loaded picture gets 150.
  const int shared = view_.MemoWidth() + view_.PreviewWidth();
  view_.SetListWidth(0);
  view_.SetZipVisible(false);
  view_.SetSplitWidth(0);
  view_.SetPreviewWidth(ImageLoaded ? shared / 2 : 0);
}

void TfrmVor::pnlSplitMouseDown(bool LeftButton, int X) {
  if (!LeftButton) return;
  Dragging = true;
  DragStartX = X;
}

void TfrmVor::pnlSplitMouseMove(int X) {
  if (!Dragging) return;
  // DragStartX stays fixed during the drag while the width changes, which fits an X counted from
  // the splitter itself, as that moves along with the list.
  view_.SetListWidth(view_.ListWidth() + X - DragStartX);
  SetMargins();
}

void TfrmVor::pnlSplitMouseUp(bool LeftButton) {
  if (!LeftButton || !Dragging) return;
  Dragging = false;
  // The inner max keeps the upper limit from falling below 0, because std::clamp is undefined when
  // its limits cross. A base width of 420 allows a list of up to 410.
  const int width = std::clamp(view_.ListWidth(), 0, std::max(0, view_.BaseWidth() - 10));
  view_.SetListWidth(width);
  Guard([&] { settings_->WriteInteger(kPosition, "Splitx", width); });
}

// --- Tool buttons and the preview ---------------------------------------------------

void TfrmVor::btnLockClick() {
  Guard([&] { settings_->WriteBool(kOptions, "Lock", view_.ToolButtonDown(TToolButton::Lock)); });
}

void TfrmVor::btnAutoLoadClick() {
  const bool down = view_.ToolButtonDown(TToolButton::AutoLoad);
  Guard([&] { settings_->WriteBool(kPix, "AutoLoad", down); });
  // Switching the button on counts as an explicit request and loads at once, without waiting for
  // the next paint.
  if (down)
    LoadImageNow(true);
  else
    view_.SetPreviewWidth(0);
}

void TfrmVor::FormPaint() {
  if (HeldBack()) return;
  if (preview_.LoadOnPaint(view_.ToolButtonDown(TToolButton::AutoLoad))) LoadImageNow(false);
}

void TfrmVor::LoadImage() { LoadImageNow(true); }

void TfrmVor::LoadImageNow(bool Explicit) {
  view_.SetBusyCursor(true);
  // The early returns below leave only this lambda, so the busy cursor is still reset after them,
  // as it is after an exception that Guard displays.
  Guard([&] {
    const TLoadImagePlan plan = PlanLoadImage(TargetPath, preview_, Explicit);
    if (!plan.Show) return;
    // Has to come before the scale ratio, which is worked out from the preview's new width.
    view_.SetPreviewWidth(view_.MemoWidth() / 2);
    if (!plan.Load) return;
    if (plan.Jpeg) {
      int w = 0, h = 0;
      // A size that cannot be read goes on as 0 by 0, replacing whatever the call may have left in
      // w and h.
      if (!view_.PreviewPictureSize(TargetPath, w, h)) w = h = 0;
      view_.SetPreviewScaleRatio(
          PreviewScaleRatio(view_.PreviewWidth(), view_.PreviewHeight(), w, h));
    }
    bool ok = false;
    try {
      ok = view_.PreviewLoad(TargetPath);
    } catch (const std::exception&) {
      ok = false;  // a picture that cannot be loaded leaves the preview empty
    }
    // A failed load is reported to preview_ as well, and its state is then copied to ImageLoaded,
    // which NoList uses to decide whether the picture gets room.
    preview_.LoadDone(ok);
    ImageLoaded = preview_.ImageLoaded;
  });
  view_.SetBusyCursor(false);
}

void TfrmVor::imgVor2DblClick() {
  if (HeldBack()) return;
  if (view_.Maximized()) {
    view_.SetMaximized(false);
    view_.SetPreviewFit(true);
    view_.SetPreviewWidth(SavedImageWidth);
    return;
  }
  // Saved before maximizing, which can change the width; the next double-click restores it.
  SavedImageWidth = view_.PreviewWidth();
  view_.SetMaximized(true);
  view_.SetPreviewScaleRatio(100);
  view_.SetPreviewFit(false);
  // The preview takes over the memo's width except for one pixel: 150 beside a memo of 800 becomes
  // 949.
  view_.SetPreviewWidth(view_.PreviewWidth() + view_.MemoWidth() - 1);
  try {
    view_.PreviewLoad(TargetPath);
  } catch (const std::exception&) {
  }
}

// --- File Info page -----------------------------------------------------------------

void TfrmVor::FileInfo() {
  NoList();
  view_.MemoClear();
  view_.SetMemoDefaultFont({FontName, FontSize, FontColor});
  // The labels are padded with spaces to one length, so the values line up only in a fixed-pitch
  // font.
  view_.SetMemoFixedPitch(true);
  view_.SetMemoAlignment(TMemoAlignment::Left);
  view_.SetMemoReadOnly(true);
  view_.SetMemoRedraw(false);
  SetMargins();
  view_.SetMemoVisible(true);
  try {
    const std::vector<std::string> lines = FileInfoLines(TargetPath);
    for (const std::string& line : lines) view_.MemoAddLine(line);
    // There are no lines when the target is not found. Otherwise the caret goes back to the top,
    // so the page is read from its start.
    if (!lines.empty()) CursorHome();
  } catch (...) {
    // Redrawing has to be switched on again before the exception travels on to Guard, or the memo
    // would stay frozen.
    view_.SetMemoRedraw(true);
    throw;
  }
  view_.SetMemoRedraw(true);
}

void TfrmVor::btnFileInfoClick() {
  if (HeldBack() || page_ == pgFileInfo) return;
  Guard([&] {
    // The description must be saved before FileInfo clears the memo that holds it. If saving
    // throws, Guard skips the rest and the text stays on show.
    if (page_ == pgDescription || page_ == pgSearchResult) ScriviDB();
    FileInfo();
    SetPage(pgFileInfo);
  });
}
