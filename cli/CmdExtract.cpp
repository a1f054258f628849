// vorcli extract ARCHIVE [DIR] [--filespec W] [--stored-dirs] [--current-date]
//                [--overwrite] [--password P ...]
//
// Runs the extractor of the detected archive type into DIR (the current
// folder when omitted; created when missing). Standard output gets one line
// per entry, "ok NAME", "crc-failed NAME", "failed NAME" or "skipped NAME",
// each OnError report as "error ID TEXT: FILE", and each message an entry
// decoder shows as "message TEXT: NAME". Standard error gets a progress
// bar when it is a terminal. Exit code 0 only when every chosen entry was
// extracted intact and nothing was reported.
#include <cstdio>
#include <memory>
#include <string>

#include "archive/AwkMain.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "extract/Extractors.h"
#include "extract/UnBase.h"
#include "extract/UnZIP.h"
#include "rtl/Console.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Shell.h"

namespace {

const char kUsage[] =
    "extract ARCHIVE [DIR] [--filespec W] [--stored-dirs] [--current-date] [--overwrite] "
    "[--password P ...]";

// The messages an entry decoder shows in a box, printed in line with the
// entry reports.
class TLineSink : public rtl::TMessageSink {
 public:
  explicit TLineSink(std::string Dir) : dir_(std::move(Dir)) {}
  void Information(const std::string& Caption, const std::string& Text) override {
    Print(Caption, Text);
  }
  void Error(const std::string& Caption, const std::string& Text) override { Print(Caption, Text); }
  bool Confirm(const std::string&, const std::string&) override { return false; }

 private:
  void Print(const std::string& Caption, const std::string& Text) {
    std::printf("message %s: %s\n", Text.c_str(), Shown(Caption, dir_).c_str());
  }

 public:
  // A name as the lines show it: relative to the extraction folder.
  static std::string Shown(const std::string& Name, const std::string& Dir) {
    if (!Dir.empty() && Name.size() > Dir.size() && Name.compare(0, Dir.size(), Dir) == 0)
      return Name.substr(Dir.size());
    return Name;
  }

 private:
  std::string dir_;
};

class TExtractCommand {
 public:
  TExtractCommand(TUnBase& X, std::string Dir, bool Overwrite)
      : x_(X), dir_(std::move(Dir)), overwrite_(Overwrite), bar_(rtl::IsTerminal(stderr)) {}

  void Wire() {
    x_.OnFileExists = [this](TObject*, const std::string& FN, bool& Accept) {
      if (overwrite_) return;
      Accept = false;
      ClearBar();
      std::printf("skipped %s (file exists; --overwrite replaces it)\n", Shown(FN).c_str());
    };
    x_.OnBegin = [this](TObject*, const std::string&, int32_t, bool&) { ++chosen_; };
    x_.OnProgress = [this](TObject*, const std::string& FN, uint8_t P) { DrawBar(FN, P); };
    x_.OnEnd = [this](TObject*, const std::string& FN, bool Pass) {
      ClearBar();
      TEntryOutcome o = x_.Outcome();
      const char* word = Pass ? "ok" : o == TEntryOutcome::eoCrcError ? "crc-failed" : "failed";
      if (!Pass) failed_ = true;
      ++ended_;
      std::printf("%s %s\n", word, Shown(FN).c_str());
    };
    x_.OnError = [this](TObject*, const std::string& FN, const std::string&, int32_t ECode) {
      ClearBar();
      failed_ = true;
      std::printf("error %d %s: %s\n", int(ECode), ArcMessage(ECode).c_str(), Shown(FN).c_str());
    };
  }

  // Passwords: from the command line first (the Passwords list); when they
  // all fail and standard input is a terminal, asked there (three tries).
  void WirePasswords(TUnZIP& Z, const std::vector<std::string>& Given) {
    TStringList list;
    for (const auto& p : Given) list.Add(p);
    Z.SetPasswords(list);
    Z.OnGetPassword = [this](TObject*, const std::string& FN, std::string& Password,
                             bool& TryAgain) {
      ClearBar();
      if (!rtl::IsTerminal(stdin)) {
        TryAgain = false;
        return;
      }
      std::fprintf(stderr, "Password for %s: ", Shown(FN).c_str());
      std::fflush(stderr);
      bool got = rtl::ReadSecretLine(Password);
      std::fputc('\n', stderr);  // the typed line ended without an echo
      if (!got) TryAgain = false;
    };
  }

  bool Succeeded() const { return !failed_ && ended_ == chosen_; }

 private:
  std::string Shown(const std::string& FN) const { return TLineSink::Shown(FN, dir_); }

  void DrawBar(const std::string& FN, unsigned P) {
    if (!bar_) return;
    const int width = 30;
    int filled = int(P) * width / 100;
    std::fprintf(stderr, "\r[%s%s] %3u%% %.40s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), ' ').c_str(), P, Shown(FN).c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void ClearBar() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%s\r", std::string(79, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
  }

  TUnBase& x_;
  std::string dir_;
  bool overwrite_;
  bool bar_;
  bool drawn_ = false;
  bool failed_ = false;
  int chosen_ = 0;
  int ended_ = 0;
};

}  // namespace

int CmdExtract(const CliArgs& Args) {
  CliOptions opts;
  opts.Flag("stored-dirs").Flag("current-date").Flag("overwrite");
  opts.Option("filespec").Option("password");
  opts.Parse(Args);
  opts.RequirePositional(1, 2, kUsage);

  const std::string archive = opts.Positional()[0];
  std::string dir = opts.Positional().size() > 1 ? opts.Positional()[1] : rtl::CurrentFolder();
  dir = rtl::IncludeTrailingPathDelimiter(rtl::ExpandFileName(dir));

  const TArcType type = DetectArcType(archive).Type;
  if (!HasExtractor(type)) {
    std::fprintf(stderr, "vorcli: %s: %s\n", archive.c_str(),
                 type == atFileError ? "cannot be read"
                 : type == atUnknown || type == atNA
                     ? "not an archive of a known type"
                     : (std::string(ArcTypeName(type)) + " archives cannot be extracted").c_str());
    return 1;
  }
  if (!rtl::DirectoryExists(dir) && !rtl::ForceFolders(dir)) {
    std::fprintf(stderr, "vorcli: cannot create the folder %s: %s\n", dir.c_str(),
                 rtl::LastErrorMessage().c_str());
    return 1;
  }

  std::unique_ptr<TUnBase> x = NewExtractor(type);
  x->SetArchiveFile(archive);
  x->SetExtractDir(dir);
  x->SetUseStoredDirs(opts.Has("stored-dirs"));
  x->SetSetDateTo(opts.Has("current-date") ? CurDate : OrigDate);
  if (opts.Has("filespec")) x->SetFileSpec(opts.Value("filespec"));

  TExtractCommand cmd(*x, x->ExtractDir(), opts.Has("overwrite"));
  cmd.Wire();
  if (auto* zip = dynamic_cast<TUnZIP*>(x.get())) cmd.WirePasswords(*zip, opts.Values("password"));

  TLineSink sink(x->ExtractDir());
  rtl::TMessageSink* previous = rtl::SetMessageSink(&sink);
  struct TRestore {
    rtl::TMessageSink* p;
    ~TRestore() { rtl::SetMessageSink(p); }
  } restore{previous};
  x->Extract();
  std::fflush(stdout);
  return cmd.Succeeded() ? 0 : 1;
}
