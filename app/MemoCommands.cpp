// TfrmVor: the memo's commands (clipboard, print, fonts, colour), the
// About page, help and the home page.
#include "app/Main.h"
#include "archive/VersionInfo.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

#ifndef VOR_VERSION
#define VOR_VERSION "0.0.0"
#endif

namespace {

const char kProduct[] = "Vorendo?";
const char kPrintTitle[] = "Vorendo? - ";
// The help page ships beside the executable under this name.
const char kHelpPage[] = "Vor.html";

// KeepOpen for the length of one of the window's own dialogs, so that the
// dialog taking the activation does not close the window.
class TKeepOpen {
 public:
  explicit TKeepOpen(bool& Flag) : flag_(Flag), was_(Flag) { flag_ = true; }
  ~TKeepOpen() { flag_ = was_; }
  TKeepOpen(const TKeepOpen&) = delete;
  TKeepOpen& operator=(const TKeepOpen&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// The program's name and version from the executable's version resource,
// or the built-in ones where it has none (POSIX builds).
std::string ProgramLine() {
  TVersionInfoResource info;
  info.SetFileName(rtl::ExeFile());
  std::string name = info.GetVersionString(TVersionInfoResource::viProductName);
  std::string version = info.GetVersionString(TVersionInfoResource::viProductVersion);
  if (name.empty()) name = kProduct;
  if (version.empty()) version = VOR_VERSION;
  return name + " " + version;
}

}  // namespace

void TfrmVor::btnCopyClick() {
  if (HeldBack()) return;
  view_.MemoCopy();
}

void TfrmVor::btnPasteClick() {
  if (HeldBack()) return;
  view_.MemoPaste();
}

void TfrmVor::Print() {
  if (HeldBack()) return;
  Guard([&] {
    TKeepOpen keep(KeepOpen);
    view_.PrintMemo(kPrintTitle + TargetPath);
  });
}

void TfrmVor::btnFontClick() {
  if (HeldBack()) return;
  Guard([&] {
    TKeepOpen keep(KeepOpen);
    TFontSpec font;
    unsigned style = 0;
    view_.MemoSelectionFont(font, style);
    if (!view_.FontDialog(font, style)) return;
    view_.SetMemoSelectionFont(font, style);
    view_.SetMemoModified(true);  // formatting is an edit of the description
  });
}

void TfrmVor::mnuFontClick() {
  if (HeldBack()) return;
  Guard([&] {
    TKeepOpen keep(KeepOpen);
    TFontSpec font{FontName, FontSize, FontColor};
    unsigned style = 0;
    if (!view_.FontDialog(font, style)) return;
    FontName = font.Name;
    FontSize = font.Size;
    FontColor = font.Color;
    view_.SetMemoDefaultFont(font);
    view_.SetListsLook(font, view_.MemoColor());
    SetMargins();
  });
}

void TfrmVor::mnuColorMemoClick() {
  if (HeldBack()) return;
  Guard([&] {
    TKeepOpen keep(KeepOpen);
    int32_t color = view_.MemoColor();
    if (!view_.ColorDialog(color)) return;
    view_.SetMemoColor(color);
    view_.SetListsLook({FontName, FontSize, FontColor}, color);
  });
}

std::vector<std::string> TfrmVor::AboutLines() {
  std::vector<std::string> lines{ProgramLine(), "Descriptions for files and folders", ""};
  lines.push_back("Database: " + DatabaseFile);
  if (kvx_->Active()) {
    const int n = kvx_->Count();
    lines.push_back(std::to_string(n) + (n == 1 ? " description" : " descriptions"));
  } else {
    lines.push_back("The database is not open");
  }
  const std::string home = HomePage();
  if (!home.empty()) lines.push_back("Home page: " + home);
  return lines;
}

void TfrmVor::btnAboutClick() {
  if (HeldBack() || page_ == pgAbout) return;
  Guard([&] {
    if (page_ == pgDescription || page_ == pgSearchResult) ScriviDB();
    NoList();
    view_.SetMemoVisible(true);
    view_.MemoClear();
    view_.SetMemoModified(false);
    view_.SetMemoAlignment(TMemoAlignment::Center);
    view_.SetMemoDefaultFont({FontName, FontSize, FontColor});
    SetMargins();
    for (const std::string& line : AboutLines()) view_.MemoAddLine(line);
    view_.SetMemoModified(false);
    view_.SetMemoReadOnly(true);
    CursorHome();
    view_.MemoSetFocus();
    SetPage(pgAbout);
  });
}

std::string TfrmVor::HelpFile() { return ExeFolder() + kHelpPage; }

void TfrmVor::CallHelp() {
  if (HeldBack()) return;
  // By its full path: a name resolved from the current folder could open
  // whatever file of that name the folder holds.
  view_.ShellOpen(HelpFile());
}

std::string TfrmVor::HomePage() {
  std::string url;
  try {
    url = settings_->ReadString("Options", "HomePage", "");
  } catch (const std::exception&) {
    return "";
  }
  // Only a web address is opened: any other value of a planted setting
  // could name a program.
  if (url.size() <= 8 || rtl::AnsiLowerCase(url.substr(0, 8)) != "https://") return "";
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"') return "";
  return url;
}

void TfrmVor::Image1DblClick() {
  if (HeldBack()) return;
  const std::string home = HomePage();
  view_.ShellOpen(home.empty() ? HelpFile() : home);
}
