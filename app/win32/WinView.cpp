// The tool window's controls, their layout and the event forwarding.
#include "app/win32/WinView.h"

#include <richedit.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "app/PicInfo.h"
#include "app/win32/Icons.h"
#include "app/win32/JpegImage.h"
#include "app/win32/Picture.h"
#include "rtl/Locale.h"
#include "rtl/Streams.h"

namespace {

// Builds the main window and its child controls, arranges them, and turns window messages into
// calls on the form. Create must succeed before Run, which attaches the form, pumps messages and
// detaches it at the end; in between, key presses pass through PreviewKey first, and clicks and
// menu choices meet in Command. The form calls back through the setters, which store what they are
// given in fields that Layout, the paint code and the font code read again later. While a dialog
// or menu is open, the modal count puts off closing.
const char kMainClass[] = "TfrmVor";
const char kSplitClass[] = "TVorSplit";
const char kImageClass[] = "TVorImage";
const char kLogoClass[] = "TVorLogo";
const char kAppTitle[] = "Vorendo ?";

// Design sizes (96 DPI pixels).
const int kPanel2Width = 30, kLogoHeight = 37, kBorder = 3, kButton = 24, kIcon = 16;
// The page buttons are lower, so that all five fit the default height.
const int kPageButtonHeight = 19;

// Command ids: page buttons are kPageBase + page number.
constexpr int kPageBase = 100;
// Tool bar, menu and logo ids all end in Command, so they must differ from each other and stay
// clear of the range from kPageBase up to kPageBase + kPageCount, where Command presses a page
// button. Copy, Paste, Print and Font have two ids because bar and menu call different handlers.
enum : int {
  idCopy = 200,
  idPaste,
  idFont,
  idSearch,
  idPrint,
  idClean,
  idAutoLoad,
  idLock,
  idHelp,
  idMnuCopy = 300,
  idMnuPaste,
  idMnuPrint,
  idMnuColorMemo,
  idMnuFont,
  idLogo = 400,
};

// One tool bar entry. Id comes back as the command id and is also what HintOf searches for. A
// divider's Glyph is a filler that never reaches the image list.
struct TButtonRow {
  int Id;  // 0: a divider
  TGlyph Glyph;
  BYTE Style;
  const char* Hint;
};

// barPages, top to bottom.
const TButtonRow kPageButtons[] = {
    {kPageBase + pgDescription, TGlyph::Description, BTNS_CHECKGROUP, "Description"},
    {kPageBase + pgFileInfo, TGlyph::FileInfo, BTNS_CHECKGROUP, "File Info"},
    {kPageBase + pgArchiveList, TGlyph::ArchiveList, BTNS_CHECKGROUP, "Archive File List"},
    {kPageBase + pgSearchResult, TGlyph::SearchResult, BTNS_CHECKGROUP, "Search Result"},
    {kPageBase + pgAbout, TGlyph::About, BTNS_CHECKGROUP, "About"},
};

// barTools, left to right.
const TButtonRow kToolButtons[] = {
    {idCopy, TGlyph::Copy, BTNS_BUTTON, "Copy to Clipboard"},
    {idPaste, TGlyph::Paste, BTNS_BUTTON, "Paste from Clipboard"},
    {idFont, TGlyph::Font, BTNS_BUTTON, "Change Font"},
    {0, TGlyph::Font, BTNS_SEP, nullptr},
    {idSearch, TGlyph::Search, BTNS_BUTTON, "Search"},
    {idPrint, TGlyph::Print, BTNS_BUTTON, "Print Memo"},
    {idClean, TGlyph::Clean, BTNS_BUTTON, "Clean VOR Database"},
    {0, TGlyph::Font, BTNS_SEP, nullptr},
    {idAutoLoad, TGlyph::AutoLoad, BTNS_CHECK, "Auto Load Images"},
    {idLock, TGlyph::Lock, BTNS_CHECK, "VOR Window Lock"},
    {0, TGlyph::Font, BTNS_SEP, nullptr},
    {idHelp, TGlyph::Help, BTNS_BUTTON, "Help"},
};

// popVor.
const struct {
  // 0 makes a separator. Any other id is returned by TrackPopupMenu and passed to Command.
  int Id;
  const char* Text;  // "-": a divider
} kPopupItems[] = {
    {idMnuCopy, "&Copy"},
    {idMnuPaste, "Pas&te"},
    {idMnuPrint, "Pri&nt"},
    {0, "-"},
    {idMnuColorMemo, "&Memo Background Color"},
    {idMnuFont, "Default Memo &Font"},
};

const char kLogoHint[] = "Click here to jump on\r\nHalvane Home Page";

// lsvZip's columns.
const struct {
  const char* Title;
  int Width;
  int Format;
} kZipColumns[] = {
    {"File Name", 150, LVCFMT_LEFT}, {"Date", 140, LVCFMT_LEFT}, {"Size", 60, LVCFMT_RIGHT},
    {"Packed", 60, LVCFMT_RIGHT},    {"Path", 180, LVCFMT_LEFT},
};

// Finds the tooltip text for a command id, or null when there is none, as for a divider. The
// results are string constants, so a tooltip may keep the pointer.
const char* HintOf(int Id) {
  for (const TButtonRow& b : kPageButtons)
    if (b.Id == Id) return b.Hint;
  for (const TButtonRow& b : kToolButtons)
    if (b.Id == Id && b.Hint) return b.Hint;
  if (Id == idLogo) return kLogoHint;
  return nullptr;
}

// A platform colour code as a colour: negative codes name system colours.
COLORREF ColorOf(int32_t Code) {
  // The low byte is the index for GetSysColor: -2147483643 is 0x80000005 in 32 bits, which gives
  // index 5, COLOR_WINDOW.
  if (Code < 0) return GetSysColor(Code & 0xFF);
  return COLORREF(Code) & 0x00FFFFFF;
}

// Asks for the window's own DPI where user32 offers GetDpiForWindow. The function is looked up at
// run time, once, because a direct import would keep the program from starting on a Windows that
// lacks it. Otherwise the screen's DPI is taken, and 96 if even that is zero, so callers can
// divide by the result.
UINT WindowDpi(HWND Window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static auto get = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  UINT dpi = get && Window ? get(Window) : 0;
  if (!dpi) {
    HDC dc = GetDC(nullptr);
    dpi = UINT(GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(nullptr, dc);
  }
  return dpi ? dpi : 96;
}

// What the two rich-edit stream callbacks share with their caller. Bytes is borrowed and must
// outlive the EM_STREAMIN or EM_STREAMOUT call; At is the read position, which StreamOutProc
// leaves alone.
struct TStreamCookie {
  std::string* Bytes;
  size_t At;
};

// Hands the control the next piece of the string. With 10000 bytes and a buffer of 4096 the calls
// deliver 4096, 4096, 1808 and then 0, and it is the 0 in Done that ends the stream.
DWORD CALLBACK StreamInProc(DWORD_PTR Cookie, LPBYTE Buf, LONG Cb, LONG* Done) {
  auto* c = reinterpret_cast<TStreamCookie*>(Cookie);
  size_t n = std::min(size_t(Cb), c->Bytes->size() - c->At);
  memcpy(Buf, c->Bytes->data() + c->At, n);
  c->At += n;
  *Done = LONG(n);
  return 0;
}

// Appends each piece the control delivers. Reporting the full count and returning 0 keeps the
// stream going; a nonzero return would break it off.
DWORD CALLBACK StreamOutProc(DWORD_PTR Cookie, LPBYTE Buf, LONG Cb, LONG* Done) {
  reinterpret_cast<TStreamCookie*>(Cookie)->Bytes->append(reinterpret_cast<char*>(Buf), size_t(Cb));
  *Done = Cb;
  return 0;
}

}  // namespace

// Modal states nest, so only the outermost one to end acts on a close that WM_CLOSE put off. The
// message is posted, not sent, so that the code which opened the dialog returns before the window
// is destroyed.
TWinView::TModal::~TModal() {
  if (--v.modal_ == 0 && v.closeDeferred_) {
    v.closeDeferred_ = false;
    PostMessageA(v.hwnd_, WM_CLOSE, 0, 0);
  }
}

TWinView::TWinView(HINSTANCE Instance) : inst_(Instance) {
  // The colour dialog's custom colours start white (unset), not black.
  std::fill(std::begin(customColors_), std::end(customColors_), RGB(255, 255, 255));
}

// The handles are tested because Create can give up before making them. The image lists of zip_
// are left out on purpose: they belong to the system.
TWinView::~TWinView() {
  if (picture_) DeleteObject(picture_);
  if (listFont_) DeleteObject(listFont_);
  if (listBrush_) DeleteObject(listBrush_);
  if (pageIcons_) ImageList_Destroy(pageIcons_);
  if (toolIcons_) ImageList_Destroy(toolIcons_);
  if (popup_) DestroyMenu(popup_);
}

// Makes everything in the order of its dependencies: window classes, main window, DPI, child
// controls, then bars, columns and fonts that need the DPI, and Layout last. False means that the
// window cannot be used and Run must not be called.
bool TWinView::Create() {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  // The rich-edit control, from the system folder only.
  if (!LoadLibraryExA("riched20.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) &&
      !LoadLibraryA("riched20.dll"))
    return false;

  // One record serves four registrations, so a field keeps its value for the next class unless it
  // is set again.
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.hInstance = inst_;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = kMainClass;
  wc.hIcon = LoadIconA(inst_, MAKEINTRESOURCEA(1));
  if (!RegisterClassExA(&wc)) return false;
  wc.hIcon = nullptr;
  wc.lpfnWndProc = SplitProc;
  wc.lpszClassName = kSplitClass;
  wc.hCursor = LoadCursor(nullptr, IDC_SIZEWE);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  RegisterClassExA(&wc);
  wc.lpfnWndProc = ImageProc;
  wc.lpszClassName = kImageClass;
  // Without CS_DBLCLKS Windows sends this class no WM_LBUTTONDBLCLK, which ImageProc waits for.
  // The style is cleared again below for the logo.
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassExA(&wc);
  wc.lpfnWndProc = LogoProc;
  wc.lpszClassName = kLogoClass;
  wc.style = 0;
  wc.hCursor = LoadCursor(nullptr, IDC_HAND);
  RegisterClassExA(&wc);

  // The last argument is what ViewOf stores as the window's view; the split, image and logo
  // windows get it the same way.
  hwnd_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP, kMainClass, kAppTitle,
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN,
                          10, 5, 522, 317, nullptr, nullptr, inst_, this);
  if (!hwnd_) return false;
  dpi_ = int(WindowDpi(hwnd_));
  // The DPI is known only once the window exists, so it is created at its design size and brought
  // to the scaled size here.
  SetWindowPos(hwnd_, nullptr, 0, 0, S(522), S(317), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  logo_ = CreateWindowExA(0, kLogoClass, "", child, 0, 0, 0, 0, hwnd_,
                          reinterpret_cast<HMENU>(idLogo), inst_, this);
  // These styles stop the tool bars from sizing and placing themselves along the parent's edge;
  // Layout does that.
  const DWORD bar =
      child | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS;
  pages_ = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", bar | TBSTYLE_WRAPABLE | CCS_VERT, 0, 0, 0, 0,
                           hwnd_, nullptr, inst_, nullptr);
  tools_ =
      CreateWindowExA(0, TOOLBARCLASSNAMEA, "", bar, 0, 0, 0, 0, hwnd_, nullptr, inst_, nullptr);
  list_ = CreateWindowExA(0, "LISTBOX", "",
                          child | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0,
                          0, 0, hwnd_, nullptr, inst_, nullptr);
  split_ = CreateWindowExA(0, kSplitClass, "", child, 0, 0, 0, 0, hwnd_, nullptr, inst_, this);
  memo_ = CreateWindowExA(0, RICHEDIT_CLASSA, "",
                          child | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                              ES_WANTRETURN | ES_NOHIDESEL,
                          0, 0, 0, 0, hwnd_, nullptr, inst_, nullptr);
  // Created without WS_VISIBLE, because it shares the memo's rectangle. memoVisible_ and
  // zipVisible_ decide which of the two shows.
  zip_ = CreateWindowExA(0, WC_LISTVIEWA, "",
                         WS_CHILD | WS_CLIPSIBLINGS | LVS_REPORT | LVS_SHAREIMAGELISTS |
                             LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOSORTHEADER,
                         0, 0, 0, 0, hwnd_, nullptr, inst_, nullptr);
  SetWindowSubclass(list_, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // The Find dialog reports to its owner through this registered message, whose number is known
  // only at run time. Message therefore tests for it outside its switch.
  findMessage_ = RegisterWindowMessageA(FINDMSGSTRINGA);
  image_ = CreateWindowExA(0, kImageClass, "", child, 0, 0, 0, 0, hwnd_, nullptr, inst_, this);
  if (!logo_ || !pages_ || !tools_ || !list_ || !split_ || !memo_ || !zip_ || !image_) return false;

  // Tool bars from their tables.
  auto fill = [&](HWND tb, const TButtonRow* rows, int count, HIMAGELIST& icons) {
    // Dividers add no glyph, so the image list is shorter than the table and the image numbers
    // below have to skip dividers in the same way.
    std::vector<TGlyph> glyphs;
    for (int i = 0; i < count; ++i)
      if (rows[i].Id) glyphs.push_back(rows[i].Glyph);
    icons = MakeGlyphList(glyphs.data(), int(glyphs.size()), S(kIcon));
    // The tool bar has to know the size of TBBUTTON before any button is added, since it was made
    // with CreateWindowExA.
    SendMessageA(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(icons));
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (int i = 0; i < count; ++i) {
      TBBUTTON b = {};
      b.idCommand = rows[i].Id;
      b.fsStyle = rows[i].Style;
      // TBSTATE_WRAP ends the row after a button, which stacks the page buttons in one column.
      b.fsState = TBSTATE_ENABLED | (tb == pages_ ? TBSTATE_WRAP : 0);
      // image counts real buttons only: Search is row 4 of kToolButtons but image 3, because a
      // divider comes before it. For a divider iBitmap is its width in pixels, here 6.
      b.iBitmap = rows[i].Id ? image++ : 6;
      b.iString = -1;
      buttons.push_back(b);
    }
    SendMessageA(tb, TB_ADDBUTTONSA, WPARAM(buttons.size()),
                 reinterpret_cast<LPARAM>(buttons.data()));
    if (tb == pages_) SendMessageA(tb, TB_SETPADDING, 0, MAKELPARAM(S(4), S(2)));
    SendMessageA(tb, TB_SETBUTTONSIZE, 0,
                 MAKELPARAM(S(tb == pages_ ? kPanel2Width - 2 : kButton),
                            S(tb == pages_ ? kPageButtonHeight : kButton - 2)));
  };
  fill(pages_, kPageButtons, int(std::size(kPageButtons)), pageIcons_);
  fill(tools_, kToolButtons, int(std::size(kToolButtons)), toolIcons_);
  // The Search Result button starts out disabled and stays so until the form enables it.
  SetPageButtonEnabled(pgSearchResult, false);

  // The logo's hint.
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                             0, 0, 0, hwnd_, nullptr, inst_, nullptr);
  TOOLINFOA ti = {};
  // The shorter first version of the structure is accepted by old and new common controls alike;
  // an old tooltip control refuses the longer one.
  ti.cbSize = TTTOOLINFOA_V1_SIZE;
  // uId holds a window handle, not a number, and the tooltip subclasses that window to see the
  // mouse itself, so no mouse messages need relaying.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(logo_);
  ti.lpszText = const_cast<char*>(kLogoHint);
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  // Setting a maximum width is what makes a tooltip break lines at all; without it the line break
  // in kLogoHint would not take effect.
  SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 400);

  popup_ = CreatePopupMenu();
  for (const auto& item : kPopupItems)
    AppendMenuA(popup_, item.Id ? MF_STRING : MF_SEPARATOR, UINT_PTR(item.Id),
                item.Id ? item.Text : nullptr);

  // lsvZip: report view on the system's image lists, which it must not free.
  ListView_SetExtendedListViewStyle(zip_, LVS_EX_FULLROWSELECT);
  for (size_t i = 0; i < std::size(kZipColumns); ++i) {
    LVCOLUMNA c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.pszText = const_cast<char*>(kZipColumns[i].Title);
    c.cx = S(kZipColumns[i].Width);
    c.fmt = kZipColumns[i].Format;
    SendMessageA(zip_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c));
  }
  // With SHGFI_SYSICONINDEX the return value is the system image list itself. The ImageIndex of a
  // TZipRow is an index into these lists.
  SHFILEINFOA sfi = {};
  auto large =
      reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("*.*", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX));
  auto small = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("*.*", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ListView_SetImageList(zip_, large, LVSIL_NORMAL);
  ListView_SetImageList(zip_, small, LVSIL_SMALL);

  // No change or selection notices are wanted from the memo, and the rich edit's small default
  // limit on text is lifted.
  SendMessageA(memo_, EM_SETEVENTMASK, 0, 0);
  SendMessageA(memo_, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
  // The setters are called with the values their own fields already hold, to bring the new
  // controls in line with them. Layout comes after, when the fonts and the tool bar's button size
  // are settled.
  SetMemoColor(memoColor_);
  SetMemoDefaultFont(memoFont_);
  SetListsLook(listsFont_, listsColor_);
  Layout();
  return true;
}

// Runs the form's start-up, shows the window and pumps messages until WM_QUIT. FormCreate comes
// before ShowWindow so that the window appears with its settings already applied.
int TWinView::Run(TfrmVor& Form) {
  form_ = &Form;
  Form.FormCreate();
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
  if (Form.CurrentPage() == pgDescription && !Form.Closed()) {
    MemoSetFocus();
    MemoCaretHome();
  }
  // From here on a loss of activation is passed to the form; one that happens while the window is
  // still starting is ignored.
  ready_ = true;

  MSG m;
  // The Find dialog gets the first look at a message, or its Tab, Enter and Esc keys would not
  // work, since it is modeless and has no loop of its own. A GetMessageA error (-1) ends the loop
  // as WM_QUIT does.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (find_ && IsDialogMessageA(find_, &m)) continue;
    if (PreviewKey(m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The form belongs to the caller and may be destroyed next, so late messages must not reach it.
  form_ = nullptr;
  return 0;
}

// Key preview: the form sees a key of the window or of one of its controls
// before the control does. Returns true when the key is used up.
bool TWinView::PreviewKey(const MSG& M) {
  if (!Forwarding() || (M.hwnd != hwnd_ && !IsChild(hwnd_, M.hwnd))) return false;
  unsigned shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  switch (M.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A fresh press only: the Esc that closed a dialog never got here.
      if (!(M.lParam & (1L << 30))) form_->FormKeyDown(int(M.wParam), shift);
      // Asked again because FormKeyDown has just run and may have closed the form. Unlike that
      // handler, this one also gets the repeats of a key held down.
      if (M.hwnd == list_ && M.message == WM_KEYDOWN && Forwarding())
        form_->lstFilesKeyDown(int(M.wParam), shift);
      return false;
    case WM_KEYUP:
    case WM_SYSKEYUP: form_->FormKeyUp(int(M.wParam), shift); return false;
    case WM_SYSCHAR:
      // Alt+C, Alt+H and Alt+S are shortcuts, not menu mnemonics.
      return (M.wParam | 0x20) == 'c' || (M.wParam | 0x20) == 'h' || (M.wParam | 0x20) == 's';
  }
  return false;
}

// Places all controls from the stored widths and the client size. The page bar takes the left edge
// and the tool bar the top; below it the list, splitter and preview get their widths and the memo
// gets what remains.
void TWinView::Layout() {
  if (!hwnd_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  const int cw = rc.right, ch = rc.bottom;
  const int p2 = S(kPanel2Width);
  MoveWindow(logo_, 0, 0, p2, S(kLogoHeight), TRUE);
  MoveWindow(pages_, 0, S(kLogoHeight), p2, std::max(0, ch - S(kLogoHeight)), TRUE);
  // The height comes from the bar itself, as it may have adjusted the button size asked for in
  // Create.
  DWORD size = DWORD(SendMessageA(tools_, TB_GETBUTTONSIZE, 0, 0));
  const int tbH = HIWORD(size) + S(2);
  MoveWindow(tools_, p2, 0, std::max(0, cw - p2), tbH, TRUE);
  // Panel1: below the tool bar, inside the 3-pixel borders at the right and
  // bottom.
  const int left = p2, top = tbH;
  const int right = std::max(left, cw - S(kBorder)), bottom = std::max(top, ch - S(kBorder));
  const int width = right - left, height = bottom - top;
  // Each width is cut to what the panes before it left over, so none turns negative. With 480
  // pixels and wanted widths of 150, 5 and 400, the preview is cut to 325 and the memo gets 0. The
  // fields themselves are not changed, so a pane regains its width when the window grows.
  const int lw = std::clamp(S(listW_), 0, width);
  const int sw = std::clamp(S(splitW_), 0, width - lw);
  const int pw = std::clamp(S(previewW_), 0, width - lw - sw);
  const int mw = width - lw - sw - pw;
  MoveWindow(list_, left, top, lw, height, TRUE);
  MoveWindow(split_, left + lw, top, sw, height, TRUE);
  MoveWindow(memo_, left + lw + sw, top, mw, height, TRUE);
  // A new memo width can decide anew whether the values' column fits.
  if (fixedPitch_) UpdateMemoIndent();
  MoveWindow(zip_, left + lw + sw, top, mw, height, TRUE);
  MoveWindow(image_, right - pw, top, pw, height, TRUE);
  // A pane of zero width is hidden. SW_SHOWNA shows the others without moving the activation.
  ShowWindow(list_, lw > 0 ? SW_SHOWNA : SW_HIDE);
  ShowWindow(split_, sw > 0 ? SW_SHOWNA : SW_HIDE);
  ShowWindow(image_, pw > 0 ? SW_SHOWNA : SW_HIDE);
  ShowWindow(zip_, zipVisible_ ? SW_SHOWNA : SW_HIDE);
  ShowWindow(memo_, memoVisible_ ? SW_SHOWNA : SW_HIDE);
}

// Makes a font from a size in points; the caller owns it. The negative height asks for the
// character height without internal leading: 8 points at 96 DPI give MulDiv(8, 96, 72) = 11,
// passed as -11. A size of zero or less counts as 8.
HFONT TWinView::NewFont(const TFontSpec& Font) const {
  return CreateFontA(-MulDiv(Font.Size > 0 ? Font.Size : 8, dpi_, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                     DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, Font.Name.c_str());
}

// Applies both looks again after a DPI change, because the list font was made in pixels for the
// old dpi_.
void TWinView::MakeFonts() {
  SetMemoDefaultFont(memoFont_);
  SetListsLook(listsFont_, listsColor_);
}

// --- Window procedures ------------------------------------------------------------

namespace {

// The view a window of our classes belongs to: the creation parameter, kept
// in the window's user data from WM_NCCREATE on. Null for the messages that
// come before it (WM_GETMINMAXINFO) and for a window created without one.
TWinView* ViewOf(HWND h, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrA(
        h, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
  return reinterpret_cast<TWinView*>(GetWindowLongPtrA(h, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK TWinView::MainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* v = ViewOf(h, msg, lp);
  if (!v) return DefWindowProcA(h, msg, wp, lp);
  // Set here rather than from CreateWindowExA's result, because further messages arrive before
  // that call returns and Message passes hwnd_ on to DefWindowProcA.
  if (msg == WM_NCCREATE) v->hwnd_ = h;
  return v->Message(msg, wp, lp);
}

// Handles the main window's messages. A case that returns has used the message up; one that breaks
// leaves it to DefWindowProcA as well. form_ is null before Run and after it, so the cases test
// for it, directly or through Forwarding.
LRESULT TWinView::Message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      Layout();
      // Comes after Layout, so the form measures the controls at their new sizes.
      if (form_ && !form_->Closed()) form_->FormResize();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Draws nothing, but the pair marks the window as painted; without it Windows would send
      // WM_PAINT over and over.
      BeginPaint(hwnd_, &ps);
      EndPaint(hwnd_, &ps);
      if (Forwarding()) form_->FormPaint();
      return 0;
    }
    case WM_COMMAND:
      if (lp == reinterpret_cast<LPARAM>(list_)) {
        if (HIWORD(wp) == LBN_SELCHANGE && Forwarding()) form_->lstFilesClick(true);
        if (HIWORD(wp) == LBN_DBLCLK && Forwarding()) form_->lstFilesDblClick(true);
        return 0;
      }
      // A tool bar sends its own handle and a menu sends 0. Notices from other controls are
      // dropped, as their ids are not command ids.
      if (lp == reinterpret_cast<LPARAM>(pages_) || lp == reinterpret_cast<LPARAM>(tools_) ||
          lp == 0)
        Command(LOWORD(wp));
      return 0;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // A tool bar's tooltip may ask in ANSI or in Unicode, so both are answered. The ANSI form
      // takes a pointer to the constant text, the wide one a converted copy in the message's own
      // buffer.
      if (nm->code == TTN_GETDISPINFOA) {
        auto* di = reinterpret_cast<NMTTDISPINFOA*>(lp);
        if (const char* hint = HintOf(int(nm->idFrom))) di->lpszText = const_cast<char*>(hint);
      } else if (nm->code == TTN_GETDISPINFOW) {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(lp);
        if (const char* hint = HintOf(int(nm->idFrom)))
          MultiByteToWideChar(CP_ACP, 0, hint, -1, di->szText, int(std::size(di->szText)));
      }
      return 0;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wp) == memo_) {
        ContextMenu(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
      }
      break;
    case WM_CTLCOLORLISTBOX:
      if (reinterpret_cast<HWND>(lp) == list_) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, ColorOf(listsFont_.Color));
        SetBkColor(dc, ColorOf(listsColor_));
        // The list paints with this brush after the return, so it has to be a lasting member and
        // not one made here.
        return reinterpret_cast<LRESULT>(listBrush_);
      }
      break;
    case WM_SETCURSOR:
      if (busy_) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // Activation that moves to another window of this program (a dialog,
      // a message box) is not a loss of activation.
      if (LOWORD(wp) == WA_INACTIVE && ready_ && Forwarding()) {
        DWORD pid = 0;
        // For a window of another program lp may be null; pid then stays 0, which matches no
        // process of ours, and counts as a loss of activation.
        if (lp) GetWindowThreadProcessId(reinterpret_cast<HWND>(lp), &pid);
        if (pid != GetCurrentProcessId()) form_->FormDeactivate();
      }
      break;
    case WM_ACTIVATEAPP:
      // Covers a switch to another program while a dialog of this one is active, when the main
      // window is inactive already and gets no WM_ACTIVATE. A single switch can bring both
      // messages, so FormDeactivate must bear being called twice.
      if (!wp && ready_ && Forwarding()) form_->FormDeactivate();
      break;
    case WM_HELP: return TRUE;  // F1 is a shortcut of the form's own
    case WM_DPICHANGED: {
      // Set before the window is resized, because SetWindowPos brings on WM_SIZE and with it a
      // Layout that must work with the new DPI.
      dpi_ = HIWORD(wp);
      auto* r = reinterpret_cast<RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      MakeFonts();
      Layout();
      return 0;
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // Logoff or restart: save as at closing; the process ends after this.
      if (wp && form_ && !form_->Closed()) form_->FormCloseQuery();
      return 0;
    case WM_CLOSE:
      // Destroying the window under an open dialog or menu would pull it away from code that is
      // still running. The request is remembered, and the last TModal to end posts it again.
      if (modal_ > 0) {
        closeDeferred_ = true;
        return 0;
      }
      // Closed() keeps FormCloseQuery from running twice. The window is destroyed whatever that
      // call does.
      if (form_ && !form_->Closed()) form_->FormCloseQuery();
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  // The second test matters when registration failed: findMessage_ is then 0 and would match
  // WM_NULL, whose lp is no FINDREPLACEA.
  if (msg == findMessage_ && findMessage_) {
    FindMessage(*reinterpret_cast<FINDREPLACEA*>(lp));
    return 0;
  }
  return DefWindowProcA(hwnd_, msg, wp, lp);
}

// The single way from a tool bar button, menu item or logo click to its handler on the form. An
// unknown id does nothing.
void TWinView::Command(int Id) {
  if (!Forwarding()) return;
  TfrmVor& f = *form_;
  // A page button is down when its handler runs, as after a click.
  if (Id >= kPageBase && Id < kPageBase + kPageCount)
    SetPageButtonDown(TPage(Id - kPageBase), true);
  switch (Id) {
    case kPageBase + pgDescription: f.btnDescriptionClick(); break;
    case kPageBase + pgFileInfo: f.btnFileInfoClick(); break;
    case kPageBase + pgArchiveList: f.btnArchiveListClick(); break;
    case kPageBase + pgSearchResult: f.btnSearchResultClick(); break;
    case kPageBase + pgAbout: f.btnAboutClick(); break;
    case idAutoLoad: f.btnAutoLoadClick(); break;
    case idLock: f.btnLockClick(); break;
    case idCopy: f.btnCopyClick(); break;
    case idPaste: f.btnPasteClick(); break;
    case idFont: f.btnFontClick(); break;
    case idSearch: f.btnSearchClick(); break;
    case idPrint: f.btnPrintClick(); break;
    case idClean: f.btnCleanClick(); break;
    case idHelp: f.btnHelpClick(); break;
    case idMnuCopy: f.mnuCopyClick(); break;
    case idMnuPaste: f.mnuPasteClick(); break;
    case idMnuPrint: f.mnuPrintClick(); break;
    case idMnuColorMemo: f.mnuColorMemoClick(); break;
    case idMnuFont: f.mnuFontClick(); break;
    case idLogo: f.Image1DblClick(); break;
  }
}

void TWinView::ContextMenu(int X, int Y) {
  if (!Forwarding()) return;
  if (X == -1 && Y == -1) {  // from the keyboard: at the caret
    POINT p;
    GetCaretPos(&p);
    ClientToScreen(memo_, &p);
    X = p.x;
    Y = p.y;
  }
  int id = 0;
  {
    // The inner block ends the modal state before Command runs, so the menu itself no longer
    // counts as open when the command starts.
    TModal modal(*this);
    id = TrackPopupMenu(popup_, TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, 0, hwnd_, nullptr);
  }
  if (id) Command(id);
}

// Passes a drag of the splitter to the form, which decides what the movement does to the widths.
// The x values are relative to the splitter, not to the main window.
LRESULT CALLBACK TWinView::SplitProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* v = ViewOf(h, msg, lp);
  if (v && v->Forwarding()) {
    switch (msg) {
      case WM_LBUTTONDOWN:
        // With the capture, moves and the button's release still arrive after the mouse has left
        // the narrow strip. x can then be negative, which GET_X_LPARAM keeps and LOWORD would not.
        SetCapture(h);
        v->form_->pnlSplitMouseDown(true, v->U(GET_X_LPARAM(lp)));
        return 0;
      case WM_MOUSEMOVE: v->form_->pnlSplitMouseMove(v->U(GET_X_LPARAM(lp))); return 0;
      case WM_LBUTTONUP:
        ReleaseCapture();
        v->form_->pnlSplitMouseUp(true);
        return 0;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

LRESULT CALLBACK TWinView::ImageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* v = ViewOf(h, msg, lp);
  if (v) {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        v->PaintImage(dc, rc);
        EndPaint(h, &ps);
        return 0;
      }
      // Claims the background as erased, since PaintImage fills the whole area itself; erasing it
      // first would flicker.
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDBLCLK:
        if (v->Forwarding()) v->form_->imgVor2DblClick();
        return 0;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// A single click on the logo counts, taken at the button's release. Painting uses nothing of the
// view, so it also works while v is null.
LRESULT CALLBACK TWinView::LogoProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* v = ViewOf(h, msg, lp);
  if (msg == WM_LBUTTONUP) {
    if (v) v->Command(idLogo);
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawLogo(dc, rc);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// Fits the picture into Area keeping its aspect ratio, never enlarging it,
// centred; at actual size from the top left when the fit is off.
void TWinView::PaintImage(HDC Dc, const RECT& Area) {
  HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(Dc, &Area, back);
  DeleteObject(back);
  // No picture leaves just the plain background drawn above.
  if (!picture_ || picW_ <= 0 || picH_ <= 0) return;
  const int aw = Area.right - Area.left, ah = Area.bottom - Area.top;
  // The picture's own size decides the fit, also when the bitmap was
  // decoded smaller.
  int w = S(fullW_), h = S(fullH_), x = 0, y = 0;
  if (fit_) {
    if (w > aw || h > ah) {
      // Compares the two aspect ratios by cross-multiplying, in 64 bits so that big sizes do not
      // overflow. An 800 x 600 picture in a 200 x 300 area gives 240000 > 120000, so the width is
      // the limit: h = 600 * 200 / 800 = 150, w = 200, and it is drawn 75 pixels down.
      if (int64_t(w) * ah > int64_t(h) * aw) {
        h = int(int64_t(h) * aw / w);
        w = aw;
      } else {
        w = int(int64_t(w) * ah / h);
        h = ah;
      }
    }
    x = (aw - w) / 2;
    y = (ah - h) / 2;
  }
  HDC mem = CreateCompatibleDC(Dc);
  HGDIOBJ old = SelectObject(mem, picture_);
  if (w == picW_ && h == picH_) {
    // One to one (actual size): a plain copy, which only touches the part
    // of a big picture that is on the screen.
    BitBlt(Dc, Area.left + x, Area.top + y, w, h, mem, 0, 0, SRCCOPY);
  } else {
    // HALFTONE averages pixels when shrinking, and Windows asks for the brush origin to be set
    // after choosing it.
    SetStretchBltMode(Dc, HALFTONE);
    SetBrushOrgEx(Dc, 0, 0, nullptr);
    StretchBlt(Dc, Area.left + x, Area.top + y, w, h, mem, 0, 0, picW_, picH_, SRCCOPY);
  }
  // picture_ must not stay selected, because a bitmap selected into a device context cannot be
  // deleted, as PreviewLoad does later.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// --- memDescrizione ----------------------------------------------------------------

// The memo's modified flag records the user's edits only: loading, clearing
// and adding text, as TfrmVor does, leave it as it was.
class TKeepModified {
 public:
  // Reads the flag now and writes it back at the end of the scope, so it has to be declared before
  // the first change to the memo. Guards may nest, as when MemoClear reaches ApplyMemoFont: the
  // inner ones put back what they found and the outermost has the last word.
  explicit TKeepModified(HWND Memo)
      : memo_(Memo), was_(SendMessageA(Memo, EM_GETMODIFY, 0, 0) != 0) {}
  ~TKeepModified() { SendMessageA(memo_, EM_SETMODIFY, was_, 0); }

 private:
  HWND memo_;
  bool was_;
};

// Empties the memo before ending the fixed pitch, because ApplyMemoFont gives the ordinary font to
// the text itself only while the memo is empty.
void TWinView::MemoClear() {
  TKeepModified keep(memo_);
  SetWindowTextA(memo_, "");
  EndFixedPitch();
}

// Replaces the text with a file's contents, as RTF when they begin with the RTF signature and as
// plain text otherwise, including empty or very short input. The old text and the fixed pitch go
// first, so that plain text comes in with the ordinary font.
void TWinView::MemoLoad(const std::string& Bytes) {
  TKeepModified keep(memo_);
  SetWindowTextA(memo_, "");
  EndFixedPitch();
  // The cookie holds a pointer to a non-const string, so the callback reads from a copy.
  // EM_STREAMIN returns only when reading is over, so locals live long enough.
  std::string copy = Bytes;
  TStreamCookie cookie{&copy, 0};
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&cookie), 0, StreamInProc};
  const bool rich = copy.compare(0, 5, "{\\rtf") == 0;
  SendMessageA(memo_, EM_STREAMIN, rich ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&es));
}

std::string TWinView::MemoSaveRich() {
  std::string out;
  TStreamCookie cookie{&out, 0};
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&cookie), 0, StreamOutProc};
  SendMessageA(memo_, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
  return out;
}

// The whole text in the ANSI code page with CR LF line ends, or an empty string when there is
// none.
std::string TWinView::MemoText() {
  GETTEXTLENGTHEX gl = {GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, CP_ACP};
  LRESULT n = SendMessageA(memo_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0);
  if (n <= 0) return std::string();
  // The length is in characters, and a double-byte code page may need two bytes for one, plus the
  // terminator: 5 characters get 12 bytes. The string is cut to what was really copied.
  std::string s(size_t(n) * 2 + 2, '\0');
  GETTEXTEX gt = {DWORD(s.size()), GT_USECRLF, CP_ACP, nullptr, nullptr};
  LRESULT got = SendMessageA(memo_, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                             reinterpret_cast<LPARAM>(s.data()));
  s.resize(size_t(std::max<LRESULT>(got, 0)));
  return s;
}

// Sets the text in two steps: the memo has to be empty when the fixed pitch ends, and the new text
// then takes the ordinary font.
void TWinView::MemoSetText(const std::string& Text) {
  TKeepModified keep(memo_);
  SetWindowTextA(memo_, "");
  EndFixedPitch();
  SetWindowTextA(memo_, Text.c_str());
}

void TWinView::MemoAddLine(const std::string& Line) {
  TKeepModified keep(memo_);
  const bool empty = GetWindowTextLengthA(memo_) == 0;
  // The line break goes in front of the new line, not behind it, so the first line gets none and
  // the text does not end in a blank line.
  std::string add = (empty ? std::string() : std::string("\r\n")) + Line;
  SendMessageA(memo_, EM_SETSEL, WPARAM(-1), -1);
  SendMessageA(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

// Counts the lines of the text itself, not the wrapped lines on the screen. CR LF, a lone LF and a
// lone CR are each one line end: "a", CR LF, "b", CR LF counts 1 + 2 = 3, less 1 for the final
// line end, so 2.
int TWinView::MemoLineCount() {
  const std::string t = MemoText();
  if (t.empty()) return 0;
  int lines = 1;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) ++lines;
  // A final line end opens no further line.
  if (t.back() == '\n' || t.back() == '\r') --lines;
  return lines;
}

bool TWinView::MemoModified() { return SendMessageA(memo_, EM_GETMODIFY, 0, 0) != 0; }
void TWinView::SetMemoModified(bool Value) { SendMessageA(memo_, EM_SETMODIFY, Value, 0); }
void TWinView::SetMemoReadOnly(bool Value) { SendMessageA(memo_, EM_SETREADONLY, Value, 0); }

void TWinView::SetMemoVisible(bool Value) {
  memoVisible_ = Value;
  ShowWindow(memo_, Value ? SW_SHOWNA : SW_HIDE);
}

// A hidden memo is passed over, as the focus would send the keys to a control nobody sees.
void TWinView::MemoSetFocus() {
  if (IsWindowVisible(memo_)) SetFocus(memo_);
}

// Call with false before a batch of changes and with true after it. Nothing changed in between was
// drawn, so the whole memo is repainted at the end.
void TWinView::SetMemoRedraw(bool On) {
  SendMessageA(memo_, WM_SETREDRAW, On, 0);
  if (On) InvalidateRect(memo_, nullptr, TRUE);
}

// Gives every paragraph the values of Pf that its mask names; the selection
// and the modified flag stay as they were.
void TWinView::SetMemoParagraphs(PARAFORMAT Pf) {
  TKeepModified modified(memo_);
  CHARRANGE keep;
  SendMessageA(memo_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&keep));
  // The paragraph format acts on the selection, so everything is selected for a moment and the
  // user's selection is put back afterwards.
  SendMessageA(memo_, EM_SETSEL, 0, -1);
  Pf.cbSize = sizeof Pf;
  SendMessageA(memo_, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&Pf));
  SendMessageA(memo_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&keep));
}

// The mask names the alignment alone, so an indent set by UpdateMemoIndent is kept.
void TWinView::SetMemoAlignment(TMemoAlignment Value) {
  PARAFORMAT pf = {};
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = Value == TMemoAlignment::Center ? PFA_CENTER : PFA_LEFT;
  SetMemoParagraphs(pf);
}

void TWinView::MemoCaretHome() {
  SendMessageA(memo_, EM_SETSEL, 0, 0);
  SendMessageA(memo_, EM_SCROLLCARET, 0, 0);
}

// Right and Bottom are the positions of the text rectangle's edges inside the memo, as EM_SETRECT
// takes them, not distances from its right and bottom sides.
void TWinView::SetMemoMargins(int Left, int Top, int Right, int Bottom) {
  RECT r = {S(Left), S(Top), S(Right), S(Bottom)};
  SendMessageA(memo_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

// The outer width, borders and scroll bar included; MemoClientWidth leaves them out.
int TWinView::MemoWidth() {
  RECT r;
  GetWindowRect(memo_, &r);
  return U(r.right - r.left);
}

int TWinView::MemoClientWidth() {
  RECT r;
  GetClientRect(memo_, &r);
  return U(r.right);
}

int TWinView::MemoClientHeight() {
  RECT r;
  GetClientRect(memo_, &r);
  return U(r.bottom);
}

void TWinView::SetMemoDefaultFont(const TFontSpec& Font) {
  memoFont_ = Font;
  ApplyMemoFont();
}

// The File Info lines pad their labels with blanks to one column, which
// lines the values up only where every character has the same width. A
// value too long for its line (a path) goes on in the values' column.
void TWinView::SetMemoFixedPitch(bool On) {
  // The steps build on each other: ApplyMemoFont reads the flag, and the label column can be
  // measured only in the new font. Measuring overwrites the text, so a memo that is not empty gets
  // 0 and therefore no indent.
  fixedPitch_ = On;
  ApplyMemoFont();
  labelTwips_ = On && GetWindowTextLengthA(memo_) == 0 ? LabelColumnTwips() : 0;
  // -1 matches no computed indent, so UpdateMemoIndent sets the paragraphs even if the value comes
  // out the same as before.
  indentTwips_ = -1;
  UpdateMemoIndent();
}

// The values' column holds on under a label while the memo has room for
// a date beside it (24 more characters); a narrower memo (beside a picture)
// goes on at the left edge instead of stacking a value a few letters a line.
void TWinView::UpdateMemoIndent() {
  RECT r;
  GetClientRect(memo_, &r);
  const int label = MulDiv(labelTwips_, dpi_, 1440);
  // 19 characters are the label and 24 the date. For labels 152 pixels wide, 152 * 43 / 19 = 344
  // pixels must be free, or the indent drops to 0. Multiplying before dividing keeps the fraction.
  const int indent = label > 0 && r.right - S(10) >= label * (19 + 24) / 19 ? labelTwips_ : 0;
  // Layout comes here on each resize while the fixed pitch is on, and formatting all paragraphs
  // again for nothing would be wasted work.
  if (indent == indentTwips_) return;
  indentTwips_ = indent;
  PARAFORMAT pf = {};
  pf.dwMask = PFM_OFFSET | PFM_STARTINDENT;
  // A hanging indent: the start indent stays 0 from the initialiser, so first lines begin at the
  // left edge and only the wrapped ones move in.
  pf.dxOffset = indent;
  SetMemoParagraphs(pf);
}

// The width of the File Info labels (19 characters) as the memo lays them
// out in the fixed-pitch face, in twips. REQUIRES: the memo is empty.
int TWinView::LabelColumnTwips() {
  // Writes 19 blanks and an "x", takes the distance between characters 0 and 19, and empties the
  // memo again. 152 pixels at 96 DPI become 152 * 1440 / 96 = 2280 twips, a measure that stays
  // valid when the DPI changes.
  TKeepModified modified(memo_);
  SetWindowTextA(memo_, "                   x");
  POINTL first = {}, value = {};
  SendMessageA(memo_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
  SendMessageA(memo_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&value), 19);
  SetWindowTextA(memo_, "");
  return MulDiv(int(value.x - first.x), 1440, dpi_);
}

// Goes back to the ordinary font if a table was shown. Call it on an emptied memo, as its callers
// do, or the old text keeps the fixed-pitch face.
void TWinView::EndFixedPitch() {
  if (fixedPitch_) SetMemoFixedPitch(false);
}

// memoFont_ as the memo's default character format (and that of the whole
// text while it is empty); in a fixed-pitch face of its size and colour
// while the memo shows a table.
void TWinView::ApplyMemoFont() {
  TKeepModified keep(memo_);
  CHARFORMATA cf = {};
  cf.cbSize = sizeof cf;
  // Bold, italic and underline are in the mask with their effects left at zero, which turns them
  // off. One point is 20 twips, so size 8 becomes 160.
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  cf.yHeight = (memoFont_.Size > 0 ? memoFont_.Size : 8) * 20;  // twips
  cf.crTextColor = ColorOf(memoFont_.Color);
  if (fixedPitch_) {
    cf.bPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynA(cf.szFaceName, kFixedFace, LF_FACESIZE);
  } else {
    lstrcpynA(cf.szFaceName, memoFont_.Name.c_str(), LF_FACESIZE);
  }
  SendMessageA(memo_, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
  // Text that is already there keeps its own formatting, such as that of a loaded RTF, unless the
  // fixed pitch is on, where one odd face would break the columns.
  if (GetWindowTextLengthA(memo_) == 0 || fixedPitch_)
    SendMessageA(memo_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
}

void TWinView::SetMemoColor(int32_t Color) {
  memoColor_ = Color;
  SendMessageA(memo_, EM_SETBKGNDCOLOR, 0, LPARAM(ColorOf(Color)));
}

// --- lstFiles, pnlSplit, lsvZip ---------------------------------------------------

void TWinView::SetListWidth(int Width) {
  // A width of 0 hides the list; a negative one counts as 0.
  listW_ = std::max(0, Width);
  Layout();
}

void TWinView::SetSplitWidth(int Width) {
  splitW_ = std::max(0, Width);
  Layout();
}

// Gives the file list and the archive list one font and one set of colours. Font may be listsFont_
// itself, as in the calls from Create and MakeFonts.
void TWinView::SetListsLook(const TFontSpec& Font, int32_t Color) {
  listsFont_ = Font;
  listsColor_ = Color;
  HFONT font = NewFont(Font);
  SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageA(zip_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The controls hold the font handle and not a copy, so the old font is deleted only after both
  // have the new one.
  if (listFont_) DeleteObject(listFont_);
  listFont_ = font;
  if (listBrush_) DeleteObject(listBrush_);
  // The archive list is told its colours below, but the file list asks for them through
  // WM_CTLCOLORLISTBOX each time it paints, hence this brush and the repaint.
  listBrush_ = CreateSolidBrush(ColorOf(Color));
  ListView_SetBkColor(zip_, ColorOf(Color));
  ListView_SetTextBkColor(zip_, ColorOf(Color));
  ListView_SetTextColor(zip_, ColorOf(Font.Color));
  InvalidateRect(list_, nullptr, TRUE);
  InvalidateRect(zip_, nullptr, TRUE);
}

void TWinView::SetZipVisible(bool Value) {
  zipVisible_ = Value;
  ShowWindow(zip_, Value ? SW_SHOWNA : SW_HIDE);
}

// Stops the list from redrawing row by row; ZipEndUpdate must follow, or it stays unpainted.
void TWinView::ZipBeginUpdate() { SendMessageA(zip_, WM_SETREDRAW, FALSE, 0); }

void TWinView::ZipEndUpdate() {
  SendMessageA(zip_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(zip_, nullptr, TRUE);
}

// zipNames_ mirrors the rows, name for name, so the two have to be emptied together.
void TWinView::ZipClear() {
  ListView_DeleteAllItems(zip_);
  zipNames_.clear();
}

void TWinView::ZipAddRow(const TZipRow& Row) {
  // Sorted by name: the locale's order, letter case deciding only ties.
  auto at = std::upper_bound(zipNames_.begin(), zipNames_.end(), Row.Name,
                             [](const std::string& A, const std::string& B) {
                               return rtl::CollateCompare(A, B, false) < 0;
                             });
  // The place in zipNames_ is also the row number: "b" added to "a" and "c" becomes row 1, and a
  // name equal to an earlier one goes behind it. The index is taken first, as the insert makes the
  // iterator invalid.
  const int index = int(at - zipNames_.begin());
  zipNames_.insert(at, Row.Name);
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = index;
  item.pszText = const_cast<char*>(Row.Name.c_str());
  item.iImage = Row.ImageIndex;
  SendMessageA(zip_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  // In the order of kZipColumns after the name, which is the item itself, so cell c goes to column
  // c + 1.
  const std::string* cells[] = {&Row.Date, &Row.Size, &Row.Packed, &Row.Path};
  for (int c = 0; c < 4; ++c) {
    LVITEMA sub = {};
    sub.iSubItem = c + 1;
    sub.pszText = const_cast<char*>(cells[c]->c_str());
    SendMessageA(zip_, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&sub));
  }
}

// The width right of the page bar that the form can share out among the panes.
int TWinView::BaseWidth() {
  RECT r;
  GetClientRect(hwnd_, &r);
  return U(r.right) - kPanel2Width;
}

// --- imgVor -------------------------------------------------------------------------

void TWinView::SetPreviewWidth(int Width) {
  // The picture's fit depends on the whole area, so all of it is repainted and not just the strip
  // that was uncovered.
  previewW_ = std::max(0, Width);
  Layout();
  InvalidateRect(image_, nullptr, TRUE);
}

// Measured on the memo, which Layout gives the same height as the preview.
int TWinView::PreviewHeight() {
  RECT r;
  GetClientRect(memo_, &r);
  return U(r.bottom);
}

void TWinView::SetPreviewFit(bool Fit) {
  fit_ = Fit;
  InvalidateRect(image_, nullptr, TRUE);
}

bool TWinView::PreviewPictureSize(const std::string& Path, int& Width, int& Height) {
  return JpegFrameSize(Path, Width, Height);
}

bool TWinView::PreviewLoad(const std::string& Path) {
  TMemoryStream bytes;
  bytes.LoadFromFile(Path);
  int w = 0, h = 0;
  // The extension decides the decoder. A JPEG is decoded at the scale it
  // is drawn at on this screen (the ratio is in design pixels).
  const std::vector<uint8_t>& data = bytes.Bytes();
  // For a JPEG the scale is rounded up to whole eighths: 30 percent gives 3, as 2/8 would be only
  // 25 percent.
  HBITMAP bmp = PreviewIsJpeg(Path)
                    ? JpegBitmap(data.data(), data.size(), JpegScaleEighths(S(scaleRatio_)), w, h)
                    : PlatformPicture(data, w, h);
  // A failed load returns before the old picture is touched, so that one stays on the screen.
  if (!bmp) return false;
  if (picture_) DeleteObject(picture_);
  picture_ = bmp;
  // picW_ and picH_ are the bitmap's size, fullW_ and fullH_ the size PaintImage lays out by. They
  // differ only for a JPEG decoded smaller.
  picW_ = fullW_ = w;
  picH_ = fullH_ = h;
  int fw = 0, fh = 0;
  TBufferedReader header(bytes, 4096);
  // The frame header gives the real size: a 4000 x 3000 picture decoded at 1/8 has a bitmap of 500
  // x 375 but is laid out as 4000 x 3000. A header that claims less than was decoded is not used.
  if (PreviewIsJpeg(Path) && JpegFrameSize(header, fw, fh) && fw >= w && fh >= h) {
    fullW_ = fw;
    fullH_ = fh;
  }
  InvalidateRect(image_, nullptr, TRUE);
  return true;
}

// --- Buttons ---------------------------------------------------------------------------

void TWinView::SetPageButtonDown(TPage Page, bool Down) {
  // In a check group, pressing one button releases the others. The message sends no WM_COMMAND, so
  // no handler runs and Command can call this freely.
  SendMessageA(pages_, TB_CHECKBUTTON, kPageBase + Page, MAKELPARAM(Down, 0));
}

bool TWinView::PageButtonDown(TPage Page) {
  return SendMessageA(pages_, TB_ISBUTTONCHECKED, kPageBase + Page, 0) != 0;
}

void TWinView::SetPageButtonEnabled(TPage Page, bool Enabled) {
  SendMessageA(pages_, TB_ENABLEBUTTON, kPageBase + Page, MAKELPARAM(Enabled, 0));
}

bool TWinView::ToolButtonDown(TToolButton Button) {
  const int id = Button == TToolButton::AutoLoad ? idAutoLoad : idLock;
  return SendMessageA(tools_, TB_ISBUTTONCHECKED, id, 0) != 0;
}

void TWinView::SetToolButtonDown(TToolButton Button, bool Down) {
  const int id = Button == TToolButton::AutoLoad ? idAutoLoad : idLock;
  SendMessageA(tools_, TB_CHECKBUTTON, id, MAKELPARAM(Down, 0));
}

// --- Window ----------------------------------------------------------------------------

void TWinView::SetBusyCursor(bool Busy) {
  // busy_ answers later WM_SETCURSOR messages, which come when the mouse moves; the direct call
  // changes the pointer at once.
  busy_ = Busy;
  SetCursor(LoadCursor(nullptr, Busy ? IDC_WAIT : IDC_ARROW));
}

void TWinView::SetTitle(const std::string& Title) { SetWindowTextA(hwnd_, Title.c_str()); }

// For a maximised window the restored rectangle is returned, so that storing it keeps the normal
// size. The two sources agree because rcNormalPosition is in screen coordinates for a window with
// WS_EX_TOOLWINDOW.
TRect TWinView::Bounds() {
  RECT r;
  WINDOWPLACEMENT wp = {sizeof wp};
  if (IsZoomed(hwnd_) && GetWindowPlacement(hwnd_, &wp))
    r = wp.rcNormalPosition;
  else
    GetWindowRect(hwnd_, &r);
  return {U(r.left), U(r.top), U(r.right - r.left), U(r.bottom - r.top)};
}

void TWinView::SetBounds(const TRect& R) {
  SetWindowPos(hwnd_, nullptr, S(R.Left), S(R.Top), S(R.Width), S(R.Height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The free area of the monitor the window is on, or of the nearest one if it lies off the screen.
// Left and Top need not be 0.
TRect TWinView::WorkArea() {
  MONITORINFO mi = {sizeof mi};
  if (!GetMonitorInfoA(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi)) return {};
  const RECT& w = mi.rcWork;
  return {U(w.left), U(w.top), U(w.right - w.left), U(w.bottom - w.top)};
}

bool TWinView::Maximized() { return IsZoomed(hwnd_) != 0; }

void TWinView::SetMaximized(bool Value) { ShowWindow(hwnd_, Value ? SW_MAXIMIZE : SW_RESTORE); }

// Posted, so a form handler that calls this finishes first and WM_CLOSE is handled from the
// message loop.
void TWinView::Close() { PostMessageA(hwnd_, WM_CLOSE, 0, 0); }

// The box runs its own message loop, in which WM_CLOSE can arrive; TModal holds that back until
// the box is gone.
void TWinView::Information(const std::string& Caption, const std::string& Text) {
  TModal modal(*this);
  MessageBoxA(hwnd_, Text.c_str(), Caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

void TWinView::ShowError(const std::string& Text) {
  TModal modal(*this);
  MessageBoxA(hwnd_, Text.c_str(), kAppTitle, MB_OK | MB_ICONERROR);
}
