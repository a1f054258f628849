// The window's dialogs, messages, search list and shell calls.
#include <windows.h>
#include <commdlg.h>
#include <richedit.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "app/win32/WinView.h"
#include "rtl/Locale.h"

namespace {

const char kAppTitle[] = "Vorendo ?";

// A negative code names a system colour by its low byte: 0x80000008 gives GetSysColor(8), the
// window text colour. Any other code is a plain colour with its top byte dropped.
COLORREF ColorOf(int32_t Code) {
  if (Code < 0) return GetSysColor(Code & 0xFF);
  return COLORREF(Code) & 0x00FFFFFF;
}

// lstFiles' order: case-blind, letter case deciding only ties.
bool ListBefore(const std::string& A, const std::string& B) {
  // ListAdd's binary search relies on this being a strict order, so two identical strings must
  // give false both ways round.
  const int c = rtl::CollateCompare(A, B, true);
  return c != 0 ? c < 0 : rtl::CollateCompare(A, B, false) < 0;
}

// Carried through the folder dialog's lParam to BrowseProc. The pointer is borrowed, so the string
// must live until the dialog closes.
struct TBrowse {
  const std::string* Caption;
};

int CALLBACK BrowseProc(HWND Dialog, UINT Msg, LPARAM Lp, LPARAM Data) {
  auto* b = reinterpret_cast<TBrowse*>(Data);
  // The dialog's window exists only from this message on, so its caption cannot be set any
  // earlier.
  if (Msg == BFFM_INITIALIZED) {
    SetWindowTextA(Dialog, b->Caption->c_str());
  } else if (Msg == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    // An item without a file system path fails here, and the empty text then wipes the path of the
    // item selected before.
    if (!SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(Lp), path)) path[0] = '\0';
    SendMessageA(Dialog, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
  }
  return 0;
}

// Being called at all means that the family exists, so the first call records it and returns 0 to
// end the enumeration.
int CALLBACK FoundFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM Found) {
  *reinterpret_cast<bool*>(Found) = true;
  return 0;
}

// The face that the font dialog lists for Name: Name itself when it is an
// installed family, else the face the system draws it with (a stored name
// that is only an alias, or a font since removed). The dialog, given a face
// it does not list, would show its first face and size instead.
std::string ListedFace(HDC Dc, const std::string& Name) {
  LOGFONTA lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Cuts the name to 31 characters and a terminator, the most that a LOGFONT holds.
  lstrcpynA(lf.lfFaceName, Name.c_str(), LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExA(Dc, &lf, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
  if (found) return Name;
  HFONT font = CreateFontIndirectA(&lf);
  // The system picks a real face only when the font is selected into a DC, and GetTextFaceA then
  // reports that face.
  HGDIOBJ old = SelectObject(Dc, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(Dc, LF_FACESIZE, face);
  // The font must leave the DC before it is deleted, and the caller gets its DC back as it was.
  SelectObject(Dc, old);
  DeleteObject(font);
  return face[0] ? std::string(face) : Name;
}

// A box offering Cancel alone is the platform's OK box with its one button
// renamed, by a hook on the box's activation.
HHOOK cancelHook = nullptr;

LRESULT CALLBACK CancelOnlyHook(int Code, WPARAM Wp, LPARAM Lp) {
  if (Code == HCBT_ACTIVATE) {
    HWND button = GetDlgItem(reinterpret_cast<HWND>(Wp), IDOK);
    if (button) SetWindowTextA(button, "Cancel");
  }
  return CallNextHookEx(cancelHook, Code, Wp, Lp);
}

}  // namespace

void TWinView::BringToFront() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
  BringWindowToTop(hwnd_);
}

void TWinView::Beep() { MessageBeep(MB_OK); }

TMsgResult TWinView::MessageDlg(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                                unsigned Buttons) {
  // Indexed by the integer value of Icon, so the order here must follow TMsgIcon's.
  static const UINT kIcons[] = {MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONERROR};
  UINT type = MB_OK;
  const bool yes = Buttons & mbYes, no = Buttons & mbNo, cancel = Buttons & mbCancel;
  if (yes && no)
    type = cancel ? MB_YESNOCANCEL : MB_YESNO;
  else if (cancel)
    type = MB_OKCANCEL;
  const bool cancelOnly = (Buttons & (mbYes | mbNo | mbOK | mbCancel)) == mbCancel;
  int r;
  {
    TModal modal(*this);
    if (cancelOnly)
      cancelHook = SetWindowsHookExA(WH_CBT, CancelOnlyHook, nullptr, GetCurrentThreadId());
    r = MessageBoxA(hwnd_, Text.c_str(), Caption.c_str(), type | kIcons[int(Icon)]);
    // The hook sees activations of the whole thread's windows, so it goes as soon as the box has
    // closed.
    if (cancelHook) UnhookWindowsHookEx(cancelHook);
    cancelHook = nullptr;
  }
  if (cancelOnly) return TMsgResult::Cancel;
  switch (r) {
    case IDYES: return TMsgResult::Yes;
    case IDNO: return TMsgResult::No;
    // Turned into an answer that the caller offered: Cancel if it was among the buttons, else No,
    // else OK.
    case IDCANCEL: return cancel ? TMsgResult::Cancel : no ? TMsgResult::No : TMsgResult::OK;
    default: return TMsgResult::OK;
  }
}

// --- lstFiles -----------------------------------------------------------------------

void TWinView::ListClear() {
  // The control and listItems_ hold the same lines at the same indexes, so each change is made to
  // both.
  SendMessageA(list_, LB_RESETCONTENT, 0, 0);
  listItems_.clear();
}

// Returns the index where the line landed. A line equal to one already present goes after it, and
// duplicates are kept.
int TWinView::ListAdd(const std::string& Line) {
  auto at = std::upper_bound(listItems_.begin(), listItems_.end(), Line, ListBefore);
  // Taken before the insert, which invalidates the iterator.
  const int index = int(at - listItems_.begin());
  listItems_.insert(at, Line);
  // LB_INSERTSTRING puts the line exactly at the index and does no sorting of its own, so the
  // control follows listItems_.
  SendMessageA(list_, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(Line.c_str()));
  return index;
}

std::string TWinView::ListItem(int Index) {
  // This also covers the -1 that ListItemIndex gives when nothing is selected.
  if (Index < 0 || Index >= int(listItems_.size())) return std::string();
  return listItems_[size_t(Index)];
}

void TWinView::ListDelete(int Index) {
  if (Index < 0 || Index >= int(listItems_.size())) return;
  listItems_.erase(listItems_.begin() + Index);
  SendMessageA(list_, LB_DELETESTRING, WPARAM(Index), 0);
}

// LB_ERR, which is -1, comes back when no line is selected.
int TWinView::ListItemIndex() { return int(SendMessageA(list_, LB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection.
void TWinView::SetListItemIndex(int Index) { SendMessageA(list_, LB_SETCURSEL, WPARAM(Index), 0); }

void TWinView::SetListRedraw(bool On) {
  SendMessageA(list_, WM_SETREDRAW, On, 0);
  // Lines changed while drawing was off have not been painted, and switching it on again does not
  // paint them by itself.
  if (On) InvalidateRect(list_, nullptr, TRUE);
}

int TWinView::ListTextWidth(const std::string& Text) {
  HDC dc = GetDC(list_);
  // A DC from GetDC starts with the system font, so the list's own font must be selected for the
  // width to match what is drawn.
  HGDIOBJ old = SelectObject(dc, listFont_);
  SIZE size = {};
  GetTextExtentPoint32A(dc, Text.c_str(), int(Text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(list_, dc);
  return U(size.cx);
}

// A list box does not work out its horizontal range from its lines, so the caller has to supply
// the width.
void TWinView::SetListScrollWidth(int Width) {
  SendMessageA(list_, LB_SETHORIZONTALEXTENT, WPARAM(S(Width)), 0);
}

void TWinView::ListSetFocus() {
  if (IsWindowVisible(list_)) SetFocus(list_);
}

// Mouse and keys of lstFiles that its handlers see before the list does.
LRESULT CALLBACK TWinView::ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                    DWORD_PTR data) {
  auto* v = reinterpret_cast<TWinView*>(data);
  // The form is told before DefSubclassProc runs, so the list has not yet moved its selection to
  // the clicked line.
  if (msg == WM_LBUTTONDOWN && v->Forwarding()) v->form_->lstFilesMouseDown(true);
  return DefSubclassProc(h, msg, wp, lp);
}

// --- Dialogs ------------------------------------------------------------------------

void TWinView::FindDialogShow(const std::string& Text) {
  // The dialog is modeless and there is at most one: while find_ is set, a further call refills it
  // and brings it forward.
  if (find_) {
    SetDlgItemTextA(find_, 1152, Text.c_str());  // the dialog's text field
    ShowWindow(find_, SW_SHOW);
    SetForegroundWindow(find_);
    return;
  }
  // Text longer than the buffer is cut to fit, with its terminator.
  lstrcpynA(findBuffer_, Text.c_str(), sizeof findBuffer_);
  // FindTextA returns while the dialog stays open and goes on using this structure and its buffer,
  // which is why both are members and not locals.
  findData_ = {};
  findData_.lStructSize = sizeof findData_;
  findData_.hwndOwner = hwnd_;
  findData_.Flags = FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD | FR_HIDEUPDOWN | FR_DOWN;
  findData_.lpstrFindWhat = findBuffer_;
  findData_.wFindWhatLen = sizeof findBuffer_;
  // Stays null if the dialog cannot be created, so the next call tries afresh.
  find_ = FindTextA(&findData_);
}

void TWinView::FindMessage(const FINDREPLACEA& Fr) {
  // The dialog is already closing here, so its handle is just forgotten. FindDialogClose is the
  // way to close it from the program.
  if (Fr.Flags & FR_DIALOGTERM) {
    find_ = nullptr;
    return;
  }
  if (Fr.Flags & FR_FINDNEXT) {
    // The text is stored before the form's handler is called, so that a search started there finds
    // the new text.
    findText_ = Fr.lpstrFindWhat;
    if (Forwarding()) form_->FindDialog1Find();
  }
}

void TWinView::FindDialogClose() {
  if (find_) DestroyWindow(find_);
  find_ = nullptr;
}

bool TWinView::BrowseFolder(const std::string& Caption, const std::string& Title,
                            std::string& Folder) {
  TBrowse data{&Caption};
  BROWSEINFOA bi = {};
  bi.hwndOwner = hwnd_;
  bi.lpszTitle = Title.c_str();
  // BIF_STATUSTEXT gives the dialog the line that BrowseProc fills with the current path.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  bi.lpfn = BrowseProc;
  bi.lParam = reinterpret_cast<LPARAM>(&data);
  PIDLIST_ABSOLUTE chosen;
  {
    TModal modal(*this);
    chosen = SHBrowseForFolderA(&bi);
  }
  // Cancelling leaves Folder untouched.
  if (!chosen) return false;
  char path[MAX_PATH] = {};
  // An item that has no path still counts as a choice: the result is true and Folder is empty.
  Folder = SHGetPathFromIDListA(chosen, path) ? path : "";
  // The shell allocates the item list and leaves it to the caller to free.
  CoTaskMemFree(chosen);
  return true;
}

bool TWinView::FontDialog(TFontSpec& Font, unsigned& Style) {
  LOGFONTA lf = {};
  HDC dc = GetDC(hwnd_);
  // A negative height asks for the height of the characters without internal leading. At 96 DPI,
  // 10 points give MulDiv(10, 96, 72) = 13, so -13. A size of zero or less counts as 8.
  lf.lfHeight = -MulDiv(Font.Size > 0 ? Font.Size : 8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  const std::string face = ListedFace(dc, Font.Name);
  ReleaseDC(hwnd_, dc);
  lf.lfWeight = (Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (Style & fsItalic) != 0;
  lf.lfUnderline = (Style & fsUnderline) != 0;
  lf.lfStrikeOut = (Style & fsStrikeOut) != 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  CHOOSEFONTA cf = {};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = hwnd_;
  cf.lpLogFont = &lf;
  // Without CF_INITTOLOGFONTSTRUCT the dialog would ignore the values set in lf. CF_EFFECTS adds
  // strikeout, underline and colour.
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = ColorOf(Font.Color);
  BOOL ok;
  {
    TModal modal(*this);
    ok = ChooseFontA(&cf);
  }
  // Font and Style are written only below this point, so cancelling keeps both.
  if (!ok) return false;
  Font.Name = lf.lfFaceName;
  // The dialog reports tenths of a point, so 120 becomes 12 and any fraction is dropped.
  Font.Size = cf.iPointSize / 10;
  // The colour the font had when the dialog kept it (a system colour stays
  // one).
  if (cf.rgbColors != ColorOf(Font.Color)) Font.Color = int32_t(cf.rgbColors);
  // Weights below 700, such as semibold at 600, come back as not bold.
  Style = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
          (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
  return true;
}

bool TWinView::ColorDialog(int32_t& Color) {
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = hwnd_;
  cc.rgbResult = ColorOf(Color);
  // The dialog reads and writes its custom colours in this member array, so they are still there
  // the next time it opens.
  cc.lpCustColors = customColors_;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  BOOL ok;
  {
    TModal modal(*this);
    ok = ChooseColorA(&cc);
  }
  if (!ok) return false;
  // The choice comes back as a plain colour, also when Color held a system colour's code before.
  Color = int32_t(cc.rgbResult);
  return true;
}

bool TWinView::PrintMemo(const std::string& DocTitle) {
  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = hwnd_;
  pd.Flags = PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION | PD_NOPAGENUMS;
  BOOL ok;
  {
    TModal modal(*this);
    ok = PrintDlgA(&pd);
  }
  // The dialog allocates these two blocks and the caller must free them. That is done before the
  // result is tested, so that no path skips it.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  if (!ok || !pd.hDC) return false;
  HDC dc = pd.hDC;
  DOCINFOA di = {};
  di.cbSize = sizeof di;
  di.lpszDocName = DocTitle.c_str();
  bool printed = StartDocA(dc, &di) > 0;
  // The printable area in twips, as the rich-edit control measures.
  const int pw = GetDeviceCaps(dc, HORZRES), ph = GetDeviceCaps(dc, VERTRES);
  const int dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
  FORMATRANGE fr = {};
  fr.hdc = fr.hdcTarget = dc;
  // Pixels times 1440 over the DPI: 4800 pixels at 600 DPI are 8 inches, or 11520 twips.
  fr.rcPage = {0, 0, MulDiv(pw, 1440, dx), MulDiv(ph, 1440, dy)};
  const LONG length = LONG(GetWindowTextLengthA(memo_));
  LONG at = 0;
  bool plain = false;
  while (printed && at < length) {
    // The control changes rc to the area it used, so each page starts again from the full one.
    fr.rc = fr.rcPage;
    // The range runs from the first character not yet printed to the end. The control stops when
    // the page is full and returns where the next page begins.
    fr.chrg = {at, -1};
    if (StartPage(dc) <= 0) {
      printed = false;
      break;
    }
    LONG next = LONG(SendMessageA(memo_, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr)));
    if (at == 0 && next <= 0) {  // the control lays out nothing for a printer
      plain = true;
      // Leaves the page started, as PrintPlain requires.
      break;
    }
    printed = EndPage(dc) > 0 && printed;
    if (next <= at) break;  // nothing more fits: never loop on one page
    at = next;
  }
  // Frees what the control cached for this printer. It is sent once, after the last page.
  SendMessageA(memo_, EM_FORMATRANGE, FALSE, 0);
  if (plain) printed = PrintPlain(dc, MemoText());
  // A single failure, on whichever path, discards the whole job.
  if (printed)
    EndDoc(dc);
  else
    AbortDoc(dc);
  DeleteDC(dc);
  return printed;
}

// Where the rich-edit control cannot lay its text out for a printer (it
// formats nothing), the text is printed plain in the memo's font, each line
// wrapped at blanks to the printable width, over as many pages as it needs.
// REQUIRES: a page is started; it is ended here, as is every other.
bool TWinView::PrintPlain(HDC Dc, const std::string& Text) {
  const int width = GetDeviceCaps(Dc, HORZRES), height = GetDeviceCaps(Dc, VERTRES);
  const int size = memoFont_.Size > 0 ? memoFont_.Size : 8;
  HFONT font =
      CreateFontA(-MulDiv(size, GetDeviceCaps(Dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                  DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, fixedPitch_ ? FIXED_PITCH | FF_MODERN : 0,
                  fixedPitch_ ? kFixedFace : memoFont_.Name.c_str());
  // Run again after every StartPage, so that a new page cannot begin with default font, colour or
  // background mode.
  auto setUp = [&] {
    SelectObject(Dc, font);
    SetTextColor(Dc, ColorOf(memoFont_.Color));
    SetBkMode(Dc, TRANSPARENT);
  };
  setUp();
  TEXTMETRICA tm = {};
  GetTextMetricsA(Dc, &tm);
  // At least 1, so that y still advances if the metrics come back as zero.
  const int lineHeight = std::max(1, int(tm.tmHeight + tm.tmExternalLeading));
  bool ok = true;
  int y = 0;
  auto put = [&](const char* Line, int Count) {
    // With a height of 100 and lines of 30, rows go at 0, 30 and 60; the next would end at 120, so
    // it opens a new page. The test for y > 0 lets a line taller than the page print at its top
    // instead of ejecting empty pages.
    if (y > 0 && y + lineHeight > height) {
      ok = EndPage(Dc) > 0 && StartPage(Dc) > 0 && ok;
      setUp();
      y = 0;
    }
    TextOutA(Dc, 0, y, Line, Count);
    y += lineHeight;
  };
  for (size_t at = 0; ok && at < Text.size();) {
    size_t end = Text.find('\n', at);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    // A blank line has nothing to wrap but still takes up its height.
    if (line.empty()) put("", 0);
    for (size_t from = 0; from < line.size();) {
      INT fit = 0;
      SIZE extent;
      GetTextExtentExPointA(Dc, line.c_str() + from, int(line.size() - from), width, &fit, nullptr,
                            &extent);
      // One character goes out even if none fits, since otherwise the loop would never advance.
      size_t count = std::max<size_t>(1, size_t(fit));
      if (from + count < line.size()) {  // break after the last blank that fits
        const size_t blank = line.rfind(' ', from + count - 1);
        // For "aaa bbb" with 5 characters fitting, the blank at 3 gives a count of 4, and "bbb"
        // starts the next row. A blank before from belongs to a row already printed, and a word
        // with no blank in reach is cut where the width ends.
        if (blank != std::string::npos && blank >= from) count = blank - from + 1;
      }
      put(line.c_str() + from, int(count));
      from += count;
    }
  }
  ok = EndPage(Dc) > 0 && ok;
  // A stock font takes the place of ours, because a font still selected into a DC must not be
  // deleted.
  SelectObject(Dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  return ok;
}

// --- Memo selection and clipboard ----------------------------------------------------

void TWinView::MemoSelectionFont(TFontSpec& Font, unsigned& Style) {
  CHARFORMATA cf = {};
  cf.cbSize = sizeof cf;
  SendMessageA(memo_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  Font.Name = cf.szFaceName;
  // The control measures in twips, 20 to the point: 200 is 10 points.
  Font.Size = int(cf.yHeight / 20);
  // Automatic colour has no fixed value in crTextColor, so it is reported as the window text
  // colour's code.
  Font.Color = (cf.dwEffects & CFE_AUTOCOLOR) ? TfrmVor::kWindowTextColor : int32_t(cf.crTextColor);
  Style = ((cf.dwEffects & CFE_BOLD) ? fsBold : 0u) |
          ((cf.dwEffects & CFE_ITALIC) ? fsItalic : 0u) |
          ((cf.dwEffects & CFE_UNDERLINE) ? fsUnderline : 0u) |
          ((cf.dwEffects & CFE_STRIKEOUT) ? fsStrikeOut : 0u);
}

void TWinView::SetMemoSelectionFont(const TFontSpec& Font, unsigned Style) {
  CHARFORMATA cf = {};
  cf.cbSize = sizeof cf;
  // The control applies only what the mask names. An effect that is masked but not set in
  // dwEffects is switched off, so Style replaces the old style instead of adding to it.
  cf.dwMask =
      CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  lstrcpynA(cf.szFaceName, Font.Name.c_str(), LF_FACESIZE);
  cf.yHeight = (Font.Size > 0 ? Font.Size : 8) * 20;
  cf.crTextColor = ColorOf(Font.Color);
  cf.dwEffects = ((Style & fsBold) ? CFE_BOLD : 0u) | ((Style & fsItalic) ? CFE_ITALIC : 0u) |
                 ((Style & fsUnderline) ? CFE_UNDERLINE : 0u) |
                 ((Style & fsStrikeOut) ? CFE_STRIKEOUT : 0u);
  SendMessageA(memo_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

void TWinView::MemoCopy() { SendMessageA(memo_, WM_COPY, 0, 0); }
void TWinView::MemoPaste() { SendMessageA(memo_, WM_PASTE, 0, 0); }

// --- Shell -------------------------------------------------------------------------------

void TWinView::ShellOpen(const std::string& Target) {
  ShellExecuteA(hwnd_, "open", Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TWinView::ShellExplore(const std::string& Folder) {
  ShellExecuteA(hwnd_, "explore", Folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
