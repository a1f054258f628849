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

  // --- Messages -----------------------------------------------------------------
  virtual void Information(const std::string& Caption, const std::string& Text) = 0;
  // The default error display of an exception that left a handler.
  virtual void ShowError(const std::string& Text) = 0;
};
