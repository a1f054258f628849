/*
 * Keeps a window's memo, lists, dialogs and page buttons as plain data, so a program can drive and
 * inspect them without a screen. The memo is held as split lines and as the bytes it was loaded
 * from, and richCurrent_ tells whether those bytes still match the lines. Loading sets both, a
 * text change only drops the flag, and saving returns the stored bytes or builds new rich text
 * from the lines. Dialogs record what was asked and reply from answers set beforehand, with a
 * fixed reply when there is none.
 */
#include "app/HeadlessView.h"

#include <algorithm>

#include "app/PicInfo.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"

namespace {

// Lines of Text split at CR LF, LF or CR; an empty text has none.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> lines;
  if (Text.empty()) return lines;
  size_t at = 0;
  while (true) {
    // A plain scan: find_first_of asks memchr about every character.
    size_t end = at;
    while (end < Text.size() && Text[end] != '\r' && Text[end] != '\n') ++end;
    if (end == Text.size()) {
      lines.push_back(Text.substr(at));
      break;
    }
    lines.push_back(Text.substr(at, end - at));
    // CR LF is one break, so the index moves on by 2 there and by 1 otherwise: in "a\r\nb" end is
    // 1 and the next line starts at 3.
    at = end + ((Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n') ? 2 : 1);
    // A break at the very end adds no empty last line: "a\n" gives one line, "a\n\n" gives two.
    if (at >= Text.size()) break;
  }
  return lines;
}

}  // namespace

void THeadlessView::MemoClear() {
  lines_.clear();
  rich_.clear();
  richCurrent_ = false;
}

void THeadlessView::MemoLoad(const std::string& Bytes) {
  lines_ = SplitLines(RichToText(Bytes, PlatformTextCoding()));
  if (IsRichText(Bytes)) {
    rich_ = Bytes;
    richCurrent_ = true;
  } else {
    rich_.clear();
    richCurrent_ = false;
  }
}

std::string THeadlessView::MemoSaveRich() {
  if (richCurrent_) return rich_;
  TRtfFont font;
  // An empty name or a size of 0 or less keeps the default of TRtfFont; the color has no such
  // unset value.
  if (!DefaultFont.Name.empty()) font.Name = DefaultFont.Name;
  if (DefaultFont.Size > 0) font.Size = DefaultFont.Size;
  font.Color = DefaultFont.Color;
  return TextToRich(MemoText(), PlatformTextCoding(), font);
}

std::string THeadlessView::MemoText() {
  std::string s;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) s += "\r\n";
    s += lines_[i];
  }
  return s;
}

void THeadlessView::MemoSetText(const std::string& Text) {
  lines_ = SplitLines(Text);
  richCurrent_ = false;
}

void THeadlessView::MemoAddLine(const std::string& Line) {
  lines_.push_back(Line);
  richCurrent_ = false;
}

void THeadlessView::ZipAddRow(const TZipRow& Row) {
  // Relies on ZipRows being sorted by this same comparison. A row goes after its equals, so equal
  // names keep the order they were added in.
  auto at =
      std::upper_bound(ZipRows.begin(), ZipRows.end(), Row, [](const TZipRow& A, const TZipRow& B) {
        return rtl::CollateCompare(A.Name, B.Name, false) < 0;
      });
  ZipRows.insert(at, Row);
}

bool THeadlessView::PreviewPictureSize(const std::string& Path, int& Width, int& Height) {
  return JpegFrameSize(Path, Width, Height);
}

bool THeadlessView::PreviewLoad(const std::string& Path) {
  PreviewLoads.push_back(Path);
  return !PreviewLoadsFail && rtl::FileExists(Path);
}

void THeadlessView::SetPageButtonDown(TPage Page, bool Down) {
  if (Down)
    for (bool& d : PageDown) d = false;
  PageDown[Page] = Down;
}

bool THeadlessView::ToolButtonDown(TToolButton B) {
  return B == TToolButton::AutoLoad ? AutoLoadDown : LockDown;
}

void THeadlessView::SetToolButtonDown(TToolButton B, bool Down) {
  (B == TToolButton::AutoLoad ? AutoLoadDown : LockDown) = Down;
}

void THeadlessView::Close() {
  ++CloseRequests;
  if (OnClose) OnClose();
}

TMsgResult THeadlessView::MessageDlg(const std::string& Caption, const std::string& Text,
                                     TMsgIcon Icon, unsigned Buttons) {
  Dialogs.push_back({Caption, Text, Icon, Buttons});
  if (!Answers.empty()) {
    TMsgResult r = Answers.front();
    Answers.pop_front();
    return r;
  }
  // With no answer queued, Cancel goes before No, and OK is the reply when neither is offered.
  if (Buttons & mbCancel) return TMsgResult::Cancel;
  if (Buttons & mbNo) return TMsgResult::No;
  return TMsgResult::OK;
}

int THeadlessView::ListAdd(const std::string& Line) {
  auto at = std::upper_bound(ListLines.begin(), ListLines.end(), Line,
                             [](const std::string& A, const std::string& B) {
                               // The second comparison only breaks ties of the first.
                               int c = rtl::CollateCompare(A, B, true);
                               return c != 0 ? c < 0 : rtl::CollateCompare(A, B, false) < 0;
                             });
  return int(ListLines.insert(at, Line) - ListLines.begin());
}

void THeadlessView::ListDelete(int Index) {
  ListLines.erase(ListLines.begin() + Index);
  // The selection moves only when it lies past the new end, and becomes -1 once the list is empty.
  if (ListIndex >= int(ListLines.size())) ListIndex = int(ListLines.size()) - 1;
}

void THeadlessView::FindDialogShow(const std::string& Text) {
  FindOpen = true;
  FindText = Text;
  ++FindShows;
}

bool THeadlessView::BrowseFolder(const std::string& Caption, const std::string& Title,
                                 std::string& Folder) {
  Browses.push_back({Caption, Title});
  if (BrowseAnswers.empty()) return false;
  std::optional<std::string> a = BrowseAnswers.front();
  BrowseAnswers.pop_front();
  if (!a) return false;
  Folder = *a;
  return true;
}

bool THeadlessView::FontDialog(TFontSpec& Font, unsigned& Style) {
  FontAsked = Font;
  StyleAsked = Style;
  if (!FontAnswer) return false;
  Font = FontAnswer->first;
  Style = FontAnswer->second;
  return true;
}

bool THeadlessView::ColorDialog(int32_t& Value) {
  ColorAsked = Value;
  if (!ColorAnswer) return false;
  Value = *ColorAnswer;
  return true;
}

bool THeadlessView::PrintMemo(const std::string& DocTitle) {
  if (!PrintAnswer) return false;
  Prints.push_back(DocTitle);
  return true;
}

void THeadlessView::MemoPaste() {
  if (Clipboard.empty()) return;
  // No caret is kept, so the pasted text goes to the end.
  MemoSetText(MemoText() + Clipboard);
  modified_ = true;
}
