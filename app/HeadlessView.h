// THeadlessView: a TVorView that keeps the window's state in memory, for
// vorcli and the tests. The memo keeps the rich-text bytes it was loaded
// with and gives them back unchanged on saving until its text is changed;
// its plain text comes from the RTF reader (app/Rtf.h) in the platform's
// coding. Every message box and error shown is recorded.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Rtf.h"
#include "app/View.h"

class THeadlessView : public TVorView {
 public:
  // --- State, for the owner to inspect -------------------------------------
  struct TBox {
    std::string Caption, Text;
  };
  std::vector<TBox> Boxes;  // Information boxes, in order
  struct TDialog {
    std::string Caption, Text;
    TMsgIcon Icon;
    unsigned Buttons;
  };
  std::vector<TDialog> Dialogs;  // message dialogs, in order
  // The answers the next message dialogs get, first first; when none is
  // left a dialog is closed without a button (see TVorView::MessageDlg).
  std::deque<TMsgResult> Answers;
  // The folder browser: each call records {Caption, Title} and pops the
  // next answer (nullopt: cancelled; none left: cancelled).
  std::vector<TBox> Browses;
  std::deque<std::optional<std::string>> BrowseAnswers;
  // The find dialog.
  bool FindOpen = false;
  std::string FindText;
  int FindShows = 0;
  // The search list.
  std::vector<std::string> ListLines;
  int ListIndex = -1;
  int ListScroll = 0;
  // Font, colour and print dialogs: the answer each gives (nullopt:
  // cancelled) and what was asked.
  std::optional<std::pair<TFontSpec, unsigned>> FontAnswer;
  std::optional<int32_t> ColorAnswer;
  bool PrintAnswer = false;
  TFontSpec FontAsked;
  unsigned StyleAsked = 0;
  int32_t ColorAsked = 0;
  std::vector<std::string> Prints;  // document titles printed
  TFontSpec SelFont;                // the memo selection's font
  unsigned SelStyle = 0;
  std::string Clipboard;
  std::vector<std::string> Opened, Explored;  // shell requests
  int Beeps = 0, FrontRequests = 0;
  std::vector<std::string> Errors;  // the error display's texts
  std::vector<TZipRow> ZipRows;     // kept sorted as the list view sorts
  std::string Title;
  TRect Window{10, 5, 450, 160};
  TRect Area{0, 0, 1024, 768};  // the work area
  bool IsMaximized = false;
  bool MemoIsReadOnly = false, MemoIsVisible = true, ZipIsVisible = false;
  TMemoAlignment Alignment = TMemoAlignment::Left;
  TFontSpec DefaultFont;
  int32_t Color = 0;
  int ListW = 0, SplitW = 0, PreviewW = 0, MemoW = 300, BaseW = 420;
  bool Busy = false;
  int CaretHomes = 0;
  bool PageDown[kPageCount] = {};
  bool PageEnabled[kPageCount] = {true, true, true, false, true};
  bool AutoLoadDown = false, LockDown = false;
  int ScaleRatio = 100;
  bool PreviewFits = true;
  std::vector<std::string> PreviewLoads;  // every picture load asked for
  bool PreviewLoadsFail = false;
  // Called by Close(); the owner connects it to TfrmVor::FormCloseQuery.
  std::function<void()> OnClose;
  int CloseRequests = 0;

  // Replaces the memo's text as the user's typing does: modified flag set.
  void Type(const std::string& Text) {
    MemoSetText(Text);
    modified_ = true;
  }
  // The bytes MemoLoad was given last, or what MemoSaveRich would write.
  const std::string& RichBytes() const { return rich_; }

  // --- TVorView ---------------------------------------------------------------
  void MemoClear() override;
  void MemoLoad(const std::string& Bytes) override;
  std::string MemoSaveRich() override;
  std::string MemoText() override;
  void MemoSetText(const std::string& Text) override;
  void MemoAddLine(const std::string& Line) override;
  int MemoLineCount() override { return int(lines_.size()); }
  bool MemoModified() override { return modified_; }
  void SetMemoModified(bool Value) override { modified_ = Value; }
  void SetMemoReadOnly(bool Value) override { MemoIsReadOnly = Value; }
  void SetMemoVisible(bool Value) override { MemoIsVisible = Value; }
  void MemoSetFocus() override {}
  void SetMemoRedraw(bool) override {}
  void SetMemoAlignment(TMemoAlignment Value) override { Alignment = Value; }
  void MemoCaretHome() override { ++CaretHomes; }
  void SetMemoMargins(int, int, int, int) override {}
  int MemoWidth() override { return MemoW; }
  int MemoClientWidth() override { return MemoW; }
  int MemoClientHeight() override { return Window.Height; }
  void SetMemoDefaultFont(const TFontSpec& Font) override { DefaultFont = Font; }
  int32_t MemoColor() override { return Color; }
  void SetMemoColor(int32_t Value) override { Color = Value; }

  int ListWidth() override { return ListW; }
  void SetListWidth(int Width) override { ListW = Width; }
  void SetSplitWidth(int Width) override { SplitW = Width; }
  void SetListsLook(const TFontSpec&, int32_t) override {}
  void SetZipVisible(bool Value) override { ZipIsVisible = Value; }
  void ZipBeginUpdate() override {}
  void ZipEndUpdate() override {}
  void ZipClear() override { ZipRows.clear(); }
  void ZipAddRow(const TZipRow& Row) override;
  int BaseWidth() override { return BaseW; }

  int PreviewWidth() override { return PreviewW; }
  void SetPreviewWidth(int Width) override { PreviewW = Width; }
  int PreviewHeight() override { return Window.Height; }
  void SetPreviewFit(bool Fit) override { PreviewFits = Fit; }
  void SetPreviewScaleRatio(int Percent) override { ScaleRatio = Percent; }
  bool PreviewPictureSize(const std::string& Path, int& Width, int& Height) override;
  bool PreviewLoad(const std::string& Path) override;

  void SetPageButtonDown(TPage Page, bool Down) override;
  bool PageButtonDown(TPage Page) override { return PageDown[Page]; }
  void SetPageButtonEnabled(TPage Page, bool Enabled) override { PageEnabled[Page] = Enabled; }
  bool ToolButtonDown(TToolButton B) override;
  void SetToolButtonDown(TToolButton B, bool Down) override;

  void SetBusyCursor(bool Value) override { Busy = Value; }
  void SetTitle(const std::string& Value) override { Title = Value; }
  TRect Bounds() override { return Window; }
  void SetBounds(const TRect& R) override { Window = R; }
  TRect WorkArea() override { return Area; }
  bool Maximized() override { return IsMaximized; }
  void SetMaximized(bool Value) override { IsMaximized = Value; }
  void Close() override;
  void BringToFront() override { ++FrontRequests; }
  void Beep() override { ++Beeps; }

  TMsgResult MessageDlg(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                        unsigned Buttons) override;

  void ListClear() override { ListLines.clear(), ListIndex = -1; }
  int ListAdd(const std::string& Line) override;
  int ListCount() override { return int(ListLines.size()); }
  std::string ListItem(int Index) override { return ListLines.at(size_t(Index)); }
  void ListDelete(int Index) override;
  int ListItemIndex() override { return ListIndex; }
  void SetListItemIndex(int Index) override { ListIndex = Index; }
  void SetListRedraw(bool) override {}
  // Headless text is measured at 6 pixels a character.
  int ListTextWidth(const std::string& Text) override { return 6 * int(Text.size()); }
  void SetListScrollWidth(int Width) override { ListScroll = Width; }
  void ListSetFocus() override {}

  void FindDialogShow(const std::string& Text) override;
  std::string FindDialogText() override { return FindText; }
  void FindDialogClose() override { FindOpen = false; }
  bool BrowseFolder(const std::string& Caption, const std::string& Title,
                    std::string& Folder) override;
  bool FontDialog(TFontSpec& Font, unsigned& Style) override;
  bool ColorDialog(int32_t& Color) override;
  bool PrintMemo(const std::string& DocTitle) override;

  void MemoSelectionFont(TFontSpec& Font, unsigned& Style) override {
    Font = SelFont, Style = SelStyle;
  }
  void SetMemoSelectionFont(const TFontSpec& Font, unsigned Style) override {
    SelFont = Font, SelStyle = Style;
  }
  void MemoCopy() override { Clipboard = MemoText(); }
  void MemoPaste() override;

  void ShellOpen(const std::string& Target) override { Opened.push_back(Target); }
  void ShellExplore(const std::string& Folder) override { Explored.push_back(Folder); }

  void Information(const std::string& Caption, const std::string& Text) override {
    Boxes.push_back({Caption, Text});
  }
  void ShowError(const std::string& Text) override { Errors.push_back(Text); }

 private:
  std::vector<std::string> lines_;
  std::string rich_;          // the stored bytes while the text is unchanged
  bool richCurrent_ = false;  // rich_ matches lines_
  bool modified_ = false;
};
