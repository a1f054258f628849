// vorcli extract ARCHIVE [DIR] [OPTIONS]
//
// Runs the extractor of the detected archive type into DIR (the current
// folder when omitted; created when missing), keeping the stored folders
// unless --flat. Standard output gets "ok NAME" per entry written intact
// (nothing with -q); standard error names every chosen entry that was not,
// with the reason: a decoding or CRC failure (its output removed unless
// --keep-broken), a wrong password, an existing file (unless --overwrite or
// --skip-existing), two entries of one output name, a method the extractor
// skips, or a run that ended before the entry was reached. Standard error
// also gets a progress bar when it is a terminal. Exit code 0 only when
// every chosen entry was written intact.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Arkvue.h"
#include "archive/AwkMain.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "extract/Extractors.h"
#include "extract/UnBase.h"
#include "extract/UnGZIP.h"
#include "extract/UnZIP.h"
#include "rtl/Console.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/Shell.h"

namespace {

// An output path as a set key: the file system's case rule.
std::string PathKey(std::string P) {
  if (rtl::kWindows)
    for (char& c : P) c = char(std::tolower(static_cast<unsigned char>(c)));
  return P;
}

// A name as the lines show it: relative to the extraction folder, control
// characters escaped.
std::string ShownName(const std::string& Name, const std::string& Dir) {
  if (!Dir.empty() && Name.size() > Dir.size() && Name.compare(0, Dir.size(), Dir) == 0)
    return EscapedName(Name.substr(Dir.size()));
  return EscapedName(Name);
}

// The messages an entry decoder shows in a box, reported as failures of
// the entry.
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
    Fail(ShownName(Caption, dir_) + ": " + Text);
  }
  std::string dir_;
};

struct TExtractChoices {
  bool Overwrite = false, SkipExisting = false, KeepBroken = false;
};

class TExtractCommand {
 public:
  TExtractCommand(TUnBase& X, std::string Archive, TExtractChoices C)
      : x_(X),
        archive_(std::move(Archive)),
        dir_(X.ExtractDir()),
        c_(C),
        bar_(rtl::IsTerminal(stderr)) {}

  // The entries the run should write, in archive order: the listing with
  // the extractor's own file-spec rule applied to each output path.
  void Choose() {
    TArkvue ark;
    ark.SetArchiveFile(archive_);
    int32_t lastError = 0;
    ark.OnError = [&](TObject*, const std::string&, const std::string&, int32_t ECode) {
      lastError = ECode;
    };
    const TExtractTraits& t = x_.Traits();
    ark.OnRead = [&](TObject*, int32_t, int32_t) {
      const std::string& name = ark.Entry().FileName;
      std::string out = TUnBase::OutputPathFor(name, dir_, x_.UseStoredDirs(), rtl::kWindows);
      if (out.empty() || rtl::IsPathDelimiter(out.back())) return;
      bool wanted =
          t.SpecTarget == TSpecTarget::None ||
          WildcardMatch(
              StripDrive(x_.FileSpec()),
              StripDrive(SlashToBackslash(t.SpecTarget == TSpecTarget::StoredPath ? name : out)),
              t.SpecNamesOnly);
      if (wanted) chosen_.push_back({std::move(out), ark.Entry().MethodName, {}});
    };
    if (!ark.Activate() && ark.BrokenHeaderAt() >= 0)
      brokenText_ = BrokenHeaderText(ark.BrokenHeaderAt(), lastError);
  }

  void Wire() {
    x_.OnFileExists = [this](TObject*, const std::string& FN, bool& Accept) {
      ClearBar();
      TSeen& seen = Find(FN, askAt_);
      seen.Asked = true;
      if (WrittenBefore(FN)) {
        seen.Handled = true;
        Accept = false;
        Failed(FN, "not extracted: an entry of the same output name was extracted before it" +
                       std::string(x_.UseStoredDirs() ? "" : " (--flat)"));
      } else if (c_.Overwrite) {
        Accept = true;
      } else if (c_.SkipExisting) {
        seen.Handled = true;
        Accept = false;
        Say("skipped " + Shown(FN) + " (file exists)");
      } else {
        seen.Handled = true;
        Accept = false;
        Failed(FN,
               "not extracted: the file exists (--overwrite replaces it, --skip-existing "
               "skips it)");
      }
    };
    // A question alone does not handle an entry: with files written
    // behind, later entries are asked before a failure ends the run.
    x_.OnBegin = [this](TObject*, const std::string& FN, int32_t, bool&) {
      Find(FN, askAt_).Asked = true;
    };
    // Every percentage of every entry is a call: wired only when drawn.
    if (bar_ && Verbosity() != TVerbosity::Quiet)
      x_.OnProgress = [this](TObject*, const std::string& FN, uint8_t P) { DrawBar(FN, P); };
    x_.OnEnd = [this](TObject*, const std::string& FN, bool Pass) {
      ClearBar();
      TSeen& seen = Seen(FN);
      if (Pass) {
        seen.Written = true;
        anyWritten_ = true;
        if (Verbosity() != TVerbosity::Quiet) Say("ok " + Shown(FN));
        return;
      }
      failed_ = true;
      if (!seen.NotCreated) broken_.push_back(FN);
    };
    x_.OnError = [this](TObject*, const std::string& FN, const std::string&, int32_t ECode) {
      ClearBar();
      if (ECode == 26999) {  // "Nothing to do": explained by the entries' own lines
        nothingToDo_ = true;
        return;
      }
      std::string text = ArcMessage(ECode);
      if (ECode == 26522) text += ": wrong or no password (--password P gives one)";
      if (ECode == 26900) {  // "Skipped File": the entry was reached, and passed over
        Seen(FN);
        // ARJ passes over only the part of a file begun in an earlier volume.
        if (x_.ArcType() == atARJ || x_.ArcType() == atArjExe)
          text += ": it begins in an earlier volume of the set (extract from the first one)";
      }
      if (ECode == 25134) {  // the output could not be created
        Seen(FN).NotCreated = true;
        if (!rtl::LastErrorMessage().empty()) text += ": " + rtl::LastErrorMessage();
      }
      Failed(FN, WithId(text, ECode));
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

  // After the run: broken outputs removed, the chosen entries nobody
  // reported named. Returns the exit code.
  int Finish(const std::string& FileSpec) {
    bool skipped = false;
    const std::string self = PathKey(rtl::ExpandFileName(archive_));
    for (const std::string& fn : broken_) {
      if (PathKey(fn) == self || !rtl::FileExists(fn)) continue;
      if (c_.KeepBroken) {
        Fail(Shown(fn) + ": kept although it is not intact (--keep-broken)");
      } else if (rtl::RemoveFile(fn)) {
        Fail(Shown(fn) + ": removed, it did not extract intact (--keep-broken keeps it)");
      } else {
        Fail(Shown(fn) + ": not intact, and it cannot be removed: " + rtl::LastErrorMessage());
      }
    }
    // An entry the run passed over without a word was skipped by the
    // extractor (a method it does not decode, a part of a set it was not
    // given); one after a failure that ended the run was never reached.
    // Of the entries asked about and never ended, the first is the one
    // the run ended in; those after it were asked ahead of their turn.
    bool endedIn = false;
    for (const TChosen& c : chosen_) {
      if (c.Seen.Handled || SamePathHandled(c.Path)) continue;
      if (c.Seen.Asked && !endedIn) {
        endedIn = true;
        continue;
      }
      Fail(Shown(c.Path) + (failed_
                                ? ": not extracted: the run ended before this entry"
                                : ": not extracted: skipped by the extractor (method " + c.Method +
                                      " not decoded, or data in another part of the set)"));
      skipped = true;
    }
    if (skipped) failed_ = true;
    // Whatever follows a header cut short or damaged is out of reach.
    if (!brokenText_.empty()) {
      failed_ = true;
      Fail(archive_ + ": " + brokenText_ + ", nothing after it is extracted");
    }
    if (chosen_.empty() && !anySeen_) {
      failed_ = true;
      Fail(archive_ + (FileSpec.empty() ? ": the archive holds no file to extract"
                                        : ": no entry matches the file spec " + FileSpec));
    } else if (nothingToDo_ && !failed_ && !anyWritten_ && !c_.SkipExisting) {
      failed_ = true;
      Fail(archive_ + ": " + WithId(ArcMessage(26999), 26999));
    }
    return failed_ ? 1 : 0;
  }

 private:
  std::string Shown(const std::string& FN) const { return ShownName(FN, dir_); }

  // What the run told about an entry.
  struct TSeen {
    bool Asked = false;       // a question of the host named it
    bool Handled = false;     // an event other than a question named it
    bool Written = false;     // it ended intact
    bool NotCreated = false;  // its output could not be created
  };
  // The record of the entry an event names by its output path FN, marked
  // handled. The run goes through the archive in the listing's order, a
  // few events per entry, so the entry is the one at hand (At, the one the
  // last event of its kind named) or shortly after it: no look-up by path
  // while that holds. The host's questions and the entries' ends keep a
  // cursor each, since the questions may run ahead of the ends while files
  // are written behind. Elsewhere (another order, two entries of one
  // output path) the index by path finds the first entry of that path; an
  // output the listing did not choose gets a record apart.
  TSeen& Seen(const std::string& FN) {
    TSeen& s = Find(FN, endAt_);
    s.Handled = true;
    return s;
  }
  // The same record, not marked.
  TSeen& Find(const std::string& FN, size_t& At) {
    anySeen_ = true;
    const size_t end = std::min(chosen_.size(), At + kLookAhead);
    for (size_t i = At; i < end; ++i)
      if (chosen_[i].Path == FN) {
        At = i;
        return chosen_[i].Seen;
      }
    // An end after many entries passed over without one (files that
    // exist) is the end of the entry asked about last.
    if (&At == &endAt_ && askAt_ < chosen_.size() && chosen_[askAt_].Path == FN)
      return chosen_[At = askAt_].Seen;
    if (const std::vector<size_t>* same = SamePath(FN)) return chosen_[At = same->front()].Seen;
    return others_[PathKey(FN)];
  }
  // Whether an entry of output path FN ended intact so far.
  bool WrittenBefore(const std::string& FN) {
    if (const std::vector<size_t>* same = SamePath(FN))
      for (size_t i : *same)
        if (chosen_[i].Seen.Written) return true;
    auto other = others_.find(PathKey(FN));
    return other != others_.end() && other->second.Written;
  }
  // Whether another entry of output path FN was handled (an output path is
  // handled once for all its entries).
  bool SamePathHandled(const std::string& FN) {
    if (const std::vector<size_t>* same = SamePath(FN))
      for (size_t i : *same)
        if (chosen_[i].Seen.Handled) return true;
    return false;
  }
  // The chosen entries of output path FN (PathKey), archive order; the
  // index is made on the first call (a clean run in order never needs it).
  const std::vector<size_t>* SamePath(const std::string& FN) {
    if (byPath_.empty() && !chosen_.empty()) {
      byPath_.reserve(chosen_.size());
      for (size_t i = 0; i < chosen_.size(); ++i) byPath_[PathKey(chosen_[i].Path)].push_back(i);
    }
    auto it = byPath_.find(PathKey(FN));
    return it == byPath_.end() ? nullptr : &it->second;
  }

  void Failed(const std::string& FN, const std::string& Why) {
    failed_ = true;
    Fail(Shown(FN) + ": " + Why);
  }

  void DrawBar(const std::string& FN, unsigned P) {
    if (!bar_ || Verbosity() == TVerbosity::Quiet) return;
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
  std::string archive_, dir_;
  TExtractChoices c_;
  bool bar_;
  bool drawn_ = false;
  bool failed_ = false;
  bool nothingToDo_ = false;
  struct TChosen {
    std::string Path, Method;  // the output path; the method's name as listed
    TSeen Seen;
  };
  // How far past the entry at hand Seen looks before the index by path.
  static constexpr size_t kLookAhead = 16;
  std::vector<TChosen> chosen_;  // archive order
  size_t askAt_ = 0;             // the entry the last question named
  size_t endAt_ = 0;             // the entry the last end or error named
  std::unordered_map<std::string, std::vector<size_t>> byPath_;  // by PathKey: chosen_ indexes
  std::unordered_map<std::string, TSeen> others_;                // by PathKey: outputs not chosen
  bool anySeen_ = false;
  bool anyWritten_ = false;
  std::vector<std::string> broken_;  // outputs that did not end intact
  std::string brokenText_;           // where the listing's walk stopped, in words
};

}  // namespace

int CmdExtract(const CliArgs& Args) {
  CliOptions opts("extract ARCHIVE [DIR] [OPTIONS]",
                  "Extracts the files of ARCHIVE into DIR (default: the current folder), keeping\n"
                  "their folders. Prints \"ok NAME\" per file written intact; every entry that\n"
                  "was not is named on standard error, and the exit code is then 1.");
  opts.Option("filespec", "W", "only the entries matching the wildcard W")
      .Flag("flat", "drop the stored folders: every file straight into DIR")
      .Flag("stored-dirs", "keep the stored folders (the default)")
      .Flag("overwrite", "replace existing files")
      .Flag("skip-existing", "leave existing files, and count that as success")
      .Flag("keep-broken", "keep the output of an entry that did not extract intact")
      .Flag("current-date", "give the files the current date instead of the stored one")
      .Option("password", "P", "a password to try for encrypted entries (repeatable)");
  opts.Parse(Args);
  opts.RequirePositional(1, 2);
  if (opts.Has("flat") && opts.Has("stored-dirs"))
    throw EUsage("--flat and --stored-dirs exclude each other");

  const std::string archive = opts.Positional()[0];
  std::string dir = opts.Positional().size() > 1 ? opts.Positional()[1] : rtl::CurrentFolder();
  dir = rtl::IncludeTrailingPathDelimiter(rtl::ExpandFileName(dir));

  if (std::string why = InputProblem(archive); !why.empty()) {
    Fail(archive + ": " + why);
    return 1;
  }
  const TArcType type = DetectArcType(archive).Type;
  if (!HasExtractor(type)) {
    Fail(archive + ": " + ArchiveTypeProblem(type, true));
    return 1;
  }
  if (!rtl::DirectoryExists(dir) && !rtl::ForceFolders(dir)) {
    Fail("cannot create the folder " + dir + ": " + rtl::LastErrorMessage());
    return 1;
  }

  std::unique_ptr<TUnBase> x = NewExtractor(type);
  x->SetArchiveFile(archive);
  x->SetExtractDir(dir);
  x->SetUseStoredDirs(!opts.Has("flat"));
  x->SetSetDateTo(opts.Has("current-date") ? CurDate : OrigDate);
  if (opts.Has("filespec")) x->SetFileSpec(opts.Value("filespec"));

  TExtractChoices choices;
  choices.Overwrite = opts.Has("overwrite");
  choices.SkipExisting = opts.Has("skip-existing");
  choices.KeepBroken = opts.Has("keep-broken");
  TExtractCommand cmd(*x, archive, choices);
  cmd.Choose();
  cmd.Wire();
  // Each event handler above reads only what the entries before it left
  // (an earlier entry of the same name is ended before its question).
  x->SetWriteBehind(TUnBase::WriteBehindWorkers());
  x->SetParallelFill(TUnBase::WriteBehindWorkers());
  if (auto* zip = dynamic_cast<TUnZIP*>(x.get())) cmd.WirePasswords(*zip, opts.Values("password"));

  TLineSink sink(x->ExtractDir());
  rtl::TMessageSink* previous = rtl::SetMessageSink(&sink);
  struct TRestore {
    rtl::TMessageSink* p;
    ~TRestore() { rtl::SetMessageSink(p); }
  } restore{previous};
  x->Extract();
  std::fflush(stdout);
  const int rc = cmd.Finish(opts.Value("filespec"));
  // As gzip does: bytes after the last member that start no member are
  // ignored with a warning (zero padding silently); the data stand.
  if (auto* gz = dynamic_cast<TUnGZIP*>(x.get());
      gz && gz->Tail() == TUnGZIP::TTail::Garbage && Verbosity() != TVerbosity::Quiet)
    Fail(archive + ": warning: trailing garbage ignored (" + std::to_string(gz->TailSize()) +
         " bytes at offset " + std::to_string(gz->TailOffset()) + ", after the last member)");
  return rc;
}
