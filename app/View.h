// TVorView: everything TfrmVor needs of the screen. The Win32 window
// implements it with its controls; THeadlessView (app/HeadlessView.h) keeps
// the state in memory for vorcli and the tests.
//
// Contracts:
//  - Calls come from the GUI thread only, and never re-enter TfrmVor
//    synchronously (a view that pumps messages inside a call, for a message
//    box, must hold input back until it returns; TfrmVor guards itself too).
//  - Sizes are pixels; colours are the platform's codes (0x00BBGGRR, or a
//    negative system-colour code).
//  - Memo text is single-byte text of the platform's coding (app/Rtf.h)
//    with CR LF between lines.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The five pages; the value is the page number kept in barPages.Tag.
enum TPage : int {
  pgDescription = 0,
  pgFileInfo = 1,
  pgAbout = 2,
  pgSearchResult = 3,
  pgArchiveList = 4,
};
constexpr int kPageCount = 5;

// The tool-bar buttons whose state TfrmVor reads or sets.
enum class TToolButton { AutoLoad, Lock };

enum class TMemoAlignment { Left, Center };

struct TFontSpec {
  std::string Name;
  int Size = 0;       // points
  int32_t Color = 0;  // platform colour code
};

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Font styles (TVorView::FontDialog, the memo's selection).
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Message dialogs. The icon also gives the platform's sound; the buttons
// are shown in the order Yes, No, OK, Cancel with the captions "&Yes",
// "&No", "OK", "Cancel".
enum class TMsgIcon { Information, Question, Warning, Error };
enum TMsgButtons : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum class TMsgResult { Yes, No, OK, Cancel };

// One row of the Archive File List page.
struct TZipRow {
  std::string Name, Date, Size, Packed, Path;
  int ImageIndex = -1;
};

class TVorView {
 public:
  virtual ~TVorView() = default;

  // --- memDescrizione -----------------------------------------------------
  virtual void MemoClear() = 0;
  // Loads Bytes: rich text when they are rich text, else plain text.
  virtual void MemoLoad(const std::string& Bytes) = 0;
  // The content as rich text.
  virtual std::string MemoSaveRich() = 0;
  virtual std::string MemoText() = 0;
  virtual void MemoSetText(const std::string& Text) = 0;
  virtual void MemoAddLine(const std::string& Line) = 0;
  virtual int MemoLineCount() = 0;
  virtual bool MemoModified() = 0;
  virtual void SetMemoModified(bool Value) = 0;
  virtual void SetMemoReadOnly(bool Value) = 0;
  virtual void SetMemoVisible(bool Value) = 0;
  virtual void MemoSetFocus() = 0;
  // Suspends (false) and resumes (true) the memo's repainting.
  virtual void SetMemoRedraw(bool On) = 0;
  virtual void SetMemoAlignment(TMemoAlignment Value) = 0;
  // Caret at 0, nothing selected, caret scrolled into view.
  virtual void MemoCaretHome() = 0;
  // The formatting rectangle, in client coordinates.
  virtual void SetMemoMargins(int Left, int Top, int Right, int Bottom) = 0;
  virtual int MemoWidth() = 0;
  virtual int MemoClientWidth() = 0;
  virtual int MemoClientHeight() = 0;
  virtual void SetMemoDefaultFont(const TFontSpec& Font) = 0;
  // The text that follows is a table of labels padded with blanks to one
  // column (generated, read-only). On: a view that draws in a proportional
  // face shows it in a fixed-pitch face of the default font's size and
  // colour, so that the values line up; the text itself is unchanged.
  // MemoClear, MemoLoad and MemoSetText end it.
  virtual void SetMemoFixedPitch(bool On) {}
  virtual int32_t MemoColor() = 0;
  virtual void SetMemoColor(int32_t Color) = 0;

  // --- lstFiles, pnlSplit, lsvZip, pnlBase ----------------------------------
  virtual int ListWidth() = 0;
  virtual void SetListWidth(int Width) = 0;
  virtual void SetSplitWidth(int Width) = 0;
  virtual void SetListsLook(const TFontSpec& Font, int32_t Color) = 0;
  virtual void SetZipVisible(bool Value) = 0;
  virtual void ZipBeginUpdate() = 0;
  virtual void ZipEndUpdate() = 0;
  virtual void ZipClear() = 0;
  // Adds a row; the view keeps its rows sorted by Name (CollateCompare,
  // letter case deciding only between otherwise equal names).
  virtual void ZipAddRow(const TZipRow& Row) = 0;
  virtual int BaseWidth() = 0;

  // --- imgVor -------------------------------------------------------------
  virtual int PreviewWidth() = 0;
  virtual void SetPreviewWidth(int Width) = 0;
  virtual int PreviewHeight() = 0;
  // Scale style: fit (true, never enlarging) or actual size (false).
  virtual void SetPreviewFit(bool Fit) = 0;
  virtual void SetPreviewScaleRatio(int Percent) = 0;
  // A JPEG file's size from its header; false when it cannot be read.
  virtual bool PreviewPictureSize(const std::string& Path, int& Width, int& Height) = 0;
  // Loads a picture; false when it cannot be loaded.
  virtual bool PreviewLoad(const std::string& Path) = 0;

  // --- Buttons --------------------------------------------------------------
  // Page buttons are grouped: setting one down releases the others.
  virtual void SetPageButtonDown(TPage Page, bool Down) = 0;
  virtual bool PageButtonDown(TPage Page) = 0;
  virtual void SetPageButtonEnabled(TPage Page, bool Enabled) = 0;
  virtual bool ToolButtonDown(TToolButton Button) = 0;
  virtual void SetToolButtonDown(TToolButton Button, bool Down) = 0;

  // --- Window -----------------------------------------------------------------
  virtual void SetBusyCursor(bool Busy) = 0;
  virtual void SetTitle(const std::string& Title) = 0;
  virtual TRect Bounds() = 0;
  virtual void SetBounds(const TRect& R) = 0;
  // The work area of the monitor the window is on (or opens on).
  virtual TRect WorkArea() = 0;
  virtual bool Maximized() = 0;
  virtual void SetMaximized(bool Value) = 0;
  // Asks the window to close; the view then calls TfrmVor::FormCloseQuery.
  virtual void Close() = 0;

  // Brings the window to the front (after a long operation).
  virtual void BringToFront() = 0;
  // The platform's default beep.
  virtual void Beep() = 0;

  // --- Messages -----------------------------------------------------------------
  virtual void Information(const std::string& Caption, const std::string& Text) = 0;
  // A modal message dialog: Caption as the title, Text exactly as given (its
  // line breaks kept, LF CR included), Icon, and the buttons of Buttons (a
  // set of TMsgButtons). Returns the button pressed; closing the dialog
  // without one (Esc, the close box) returns Cancel when Cancel is offered,
  // else No when No is offered, else OK.
  virtual TMsgResult MessageDlg(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                                unsigned Buttons) = 0;

  // --- lstFiles: the search result list ---------------------------------------
  // The list is sorted: Add inserts a line in its place (case-blind
  // CollateCompare; letter case deciding only between otherwise equal
  // lines) and returns its index. Indexes are 0-based; -1 means none.
  virtual void ListClear() = 0;
  virtual int ListAdd(const std::string& Line) = 0;
  virtual int ListCount() = 0;
  virtual std::string ListItem(int Index) = 0;
  virtual void ListDelete(int Index) = 0;
  virtual int ListItemIndex() = 0;
  // Selects a line (-1: none) without calling any handler.
  virtual void SetListItemIndex(int Index) = 0;
  // Suspends (false) and resumes (true) the list's repainting.
  virtual void SetListRedraw(bool On) = 0;
  // The pixel width of Text in the list's font.
  virtual int ListTextWidth(const std::string& Text) = 0;
  // The horizontal scroll extent, in pixels.
  virtual void SetListScrollWidth(int Width) = 0;
  virtual void ListSetFocus() = 0;

  // --- Dialogs ------------------------------------------------------------------
  // FindDialog1: the platform's modeless find dialog offering only the text
  // and the find-next button (match case, whole word and direction hidden).
  // FindDialogShow opens it with Text (or brings it up when open) and
  // returns at once; each find-next calls TfrmVor::FindDialog1Find, which
  // reads FindDialogText and may call FindDialogClose. The activation
  // moving between the window and its open find dialog (or any other of
  // its own dialogs) is no deactivation: FormDeactivate is not called.
  virtual void FindDialogShow(const std::string& Text) = 0;
  virtual std::string FindDialogText() = 0;
  virtual void FindDialogClose() = 0;
  // BDialog: the platform's folder browser, modal, with Caption as its
  // window title, Title as its instruction text and the current selection
  // in its status line. False when cancelled; otherwise Folder holds the
  // chosen folder (empty when the selection is no file-system folder).
  virtual bool BrowseFolder(const std::string& Caption, const std::string& Title,
                            std::string& Folder) = 0;
  // FontDlg: the font dialog preset with Font and Style (TFontStyle bits),
  // no size limits. True on OK, with Font and Style set to the choice.
  virtual bool FontDialog(TFontSpec& Font, unsigned& Style) = 0;
  // dlgColor: the colour dialog preset with Color, the custom colours shown.
  // True on OK, with Color set to the choice.
  virtual bool ColorDialog(int32_t& Color) = 0;
  // PrintDialog1 then the print: shows the print dialog (default options);
  // on OK prints the memo's whole content as shown, as one job named
  // DocTitle, filling the printable area of each page and going on to new
  // pages. False when cancelled or the print failed.
  virtual bool PrintMemo(const std::string& DocTitle) = 0;

  // --- Memo selection and clipboard ---------------------------------------------
  // The font of the selection (or of the caret position when nothing is
  // selected); a mixed attribute gives the first character's.
  virtual void MemoSelectionFont(TFontSpec& Font, unsigned& Style) = 0;
  // Gives the selection the font (name, size, colour) and Style. The caller
  // sets the modified flag.
  virtual void SetMemoSelectionFont(const TFontSpec& Font, unsigned Style) = 0;
  // The selection to the clipboard (rich and plain text, as the control
  // gives them); the clipboard at the caret, replacing the selection (the
  // control sets the modified flag when it changes the text).
  virtual void MemoCopy() = 0;
  virtual void MemoPaste() = 0;

  // --- Shell ----------------------------------------------------------------------
  // The shell's "open" verb on a full path or an address, shown normally and
  // owned by the window; "explore" on a folder. The result is not reported:
  // a failure shows nothing of the program's own.
  virtual void ShellOpen(const std::string& Target) = 0;
  virtual void ShellExplore(const std::string& Folder) = 0;
  // The default error display of an exception that left a handler.
  virtual void ShowError(const std::string& Text) = 0;
};
