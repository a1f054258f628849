// TWinView: the tool window on Win32. It implements TVorView with real
// controls and forwards every event of the window to TfrmVor.
//
// Sizes. TfrmVor speaks design pixels (96 DPI); the view scales them to
// the monitor's DPI at use and back when it reports them, so the stored
// position, size and splitter width mean the same on every screen.
//
// Re-entrancy. While the view runs a modal loop of its own (a message box,
// a common dialog) it forwards no input to TfrmVor; a close asked for
// meanwhile runs when the loop has returned.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/View.h"

class TWinView : public TVorView {
 public:
  explicit TWinView(HINSTANCE Instance);
  ~TWinView() override;

  // Creates the window (hidden) and its controls; false on failure.
  bool Create();
  // Runs the form's start-up, shows the window and runs the message loop
  // until it closes. Returns the exit code.
  int Run(TfrmVor& Form);
  HWND Handle() const { return hwnd_; }

  // --- TVorView -------------------------------------------------------------
  void MemoClear() override;
  void MemoLoad(const std::string& Bytes) override;
  std::string MemoSaveRich() override;
  std::string MemoText() override;
  void MemoSetText(const std::string& Text) override;
  void MemoAddLine(const std::string& Line) override;
  int MemoLineCount() override;
  bool MemoModified() override;
  void SetMemoModified(bool Value) override;
  void SetMemoReadOnly(bool Value) override;
  void SetMemoVisible(bool Value) override;
  void MemoSetFocus() override;
  void SetMemoRedraw(bool On) override;
  void SetMemoAlignment(TMemoAlignment Value) override;
  void MemoCaretHome() override;
  void SetMemoMargins(int Left, int Top, int Right, int Bottom) override;
  int MemoWidth() override;
  int MemoClientWidth() override;
  int MemoClientHeight() override;
  void SetMemoDefaultFont(const TFontSpec& Font) override;
  void SetMemoFixedPitch(bool On) override;
  int32_t MemoColor() override { return memoColor_; }
  void SetMemoColor(int32_t Color) override;

  int ListWidth() override { return listW_; }
  void SetListWidth(int Width) override;
  void SetSplitWidth(int Width) override;
  void SetListsLook(const TFontSpec& Font, int32_t Color) override;
  void SetZipVisible(bool Value) override;
  void ZipBeginUpdate() override;
  void ZipEndUpdate() override;
  void ZipClear() override;
  void ZipAddRow(const TZipRow& Row) override;
  int BaseWidth() override;

  int PreviewWidth() override { return previewW_; }
  void SetPreviewWidth(int Width) override;
  int PreviewHeight() override;
  void SetPreviewFit(bool Fit) override;
  void SetPreviewScaleRatio(int Percent) override { scaleRatio_ = Percent; }
  bool PreviewPictureSize(const std::string& Path, int& Width, int& Height) override;
  bool PreviewLoad(const std::string& Path) override;

  void SetPageButtonDown(TPage Page, bool Down) override;
  bool PageButtonDown(TPage Page) override;
  void SetPageButtonEnabled(TPage Page, bool Enabled) override;
  bool ToolButtonDown(TToolButton Button) override;
  void SetToolButtonDown(TToolButton Button, bool Down) override;

  void SetBusyCursor(bool Busy) override;
  void SetTitle(const std::string& Title) override;
  TRect Bounds() override;
  void SetBounds(const TRect& R) override;
  TRect WorkArea() override;
  bool Maximized() override;
  void SetMaximized(bool Value) override;
  void Close() override;

  void BringToFront() override;
  void Beep() override;

  void Information(const std::string& Caption, const std::string& Text) override;
  TMsgResult MessageDlg(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                        unsigned Buttons) override;
  void ShowError(const std::string& Text) override;

  void ListClear() override;
  int ListAdd(const std::string& Line) override;
  int ListCount() override { return int(listItems_.size()); }
  std::string ListItem(int Index) override;
  void ListDelete(int Index) override;
  int ListItemIndex() override;
  void SetListItemIndex(int Index) override;
  void SetListRedraw(bool On) override;
  int ListTextWidth(const std::string& Text) override;
  void SetListScrollWidth(int Width) override;
  void ListSetFocus() override;

  void FindDialogShow(const std::string& Text) override;
  std::string FindDialogText() override { return findText_; }
  void FindDialogClose() override;
  bool BrowseFolder(const std::string& Caption, const std::string& Title,
                    std::string& Folder) override;
  bool FontDialog(TFontSpec& Font, unsigned& Style) override;
  bool ColorDialog(int32_t& Color) override;
  bool PrintMemo(const std::string& DocTitle) override;

  void MemoSelectionFont(TFontSpec& Font, unsigned& Style) override;
  void SetMemoSelectionFont(const TFontSpec& Font, unsigned Style) override;
  void MemoCopy() override;
  void MemoPaste() override;

  void ShellOpen(const std::string& Target) override;
  void ShellExplore(const std::string& Folder) override;

 private:
  // The memo's face for text laid out in columns of blanks.
  static constexpr const char* kFixedFace = "Courier New";
  static LRESULT CALLBACK MainProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK SplitProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK ImageProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK LogoProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK ListProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void FindMessage(const FINDREPLACEA& Fr);
  LRESULT Message(UINT Msg, WPARAM Wp, LPARAM Lp);
  void Command(int Id);
  bool PreviewKey(const MSG& M);
  void Layout();
  void MakeFonts();
  void PaintImage(HDC Dc, const RECT& Area);
  void ContextMenu(int X, int Y);
  bool Forwarding() const { return form_ && modal_ == 0 && !form_->Closed(); }
  int S(int V) const { return MulDiv(V, dpi_, 96); }
  int U(int V) const { return MulDiv(V, 96, dpi_); }
  HFONT NewFont(const TFontSpec& Font) const;
  void ApplyMemoFont();
  int LabelColumnTwips();
  void UpdateMemoIndent();
  void SetMemoParagraphs(PARAFORMAT Pf);
  bool PrintPlain(HDC Dc, const std::string& Text);
  void EndFixedPitch();

  // Counts a modal loop of the view's own for its length.
  struct TModal {
    TWinView& v;
    explicit TModal(TWinView& V) : v(V) { ++v.modal_; }
    ~TModal();
  };

  HINSTANCE inst_;
  TfrmVor* form_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND logo_ = nullptr, pages_ = nullptr, tools_ = nullptr, list_ = nullptr, split_ = nullptr,
       memo_ = nullptr, zip_ = nullptr, image_ = nullptr;
  HIMAGELIST pageIcons_ = nullptr, toolIcons_ = nullptr;
  HMENU popup_ = nullptr;
  HFONT listFont_ = nullptr;
  HBRUSH listBrush_ = nullptr;
  TFontSpec memoFont_{"MS Sans Serif", 8, TfrmVor::kWindowTextColor};
  TFontSpec listsFont_{"MS Sans Serif", 8, TfrmVor::kWindowTextColor};
  int32_t memoColor_ = TfrmVor::kDefaultMemoColor;
  int32_t listsColor_ = TfrmVor::kDefaultMemoColor;
  int dpi_ = 96;
  int listW_ = 0, splitW_ = 0, previewW_ = 0;
  bool zipVisible_ = false, memoVisible_ = true;
  bool fixedPitch_ = false;  // the memo shows a blank-padded table
  int labelTwips_ = 0;       // its label column
  int indentTwips_ = -1;     // the indent of its lines after the first
  bool busy_ = false;
  int modal_ = 0;
  bool closeDeferred_ = false;
  bool ready_ = false;  // start-up done, the window shown
  std::vector<std::string> zipNames_;
  std::vector<std::string> listItems_;  // lstFiles' lines, in their order
  // The find dialog while it is open.
  HWND find_ = nullptr;
  UINT findMessage_ = 0;
  FINDREPLACEA findData_ = {};
  char findBuffer_[256] = {};
  std::string findText_;
  COLORREF customColors_[16] = {};
  // The preview.
  HBITMAP picture_ = nullptr;
  int picW_ = 0, picH_ = 0;    // the bitmap's size
  int fullW_ = 0, fullH_ = 0;  // the picture's (a JPEG may be decoded smaller)
  bool fit_ = true;
  int scaleRatio_ = 100;
};
