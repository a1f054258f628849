// vorcli clean: the window's clean-up, headless.
//
//   clean [--root DIR]... [--backup DIR] [--yes] [--dry-run] [--db FILE]
//
// Scans the local file systems (--root, repeatable, replaces them; then
// only descriptions under the roots given can be deleted) and removes the
// descriptions whose files are gone, as Alt+C does in the window.
// --backup DIR first copies the database file into DIR (the start
// question's "Yes"); --yes proceeds without asking. Without either, a
// terminal is asked the start question (backup / proceed / cancel, then
// the backup folder); without a terminal the command refuses (exit 2).
// --dry-run prints what would be deleted and which name records would
// change, and writes nothing. A progress line goes to a terminal while
// scanning; a summary ends the run.
#include <cstdio>
#include <set>
#include <string>

#include "cli/Commands.h"
#include "cli/Start.h"
#include "rtl/Console.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

// The clean-up's dialogs answered from the command line.
class TCleanView : public THeadlessView {
 public:
  bool Backup = false, Yes = false;
  std::string BackupFolder;

  TMsgResult MessageDlg(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                        unsigned Buttons) override {
    if (Icon != TMsgIcon::Question) {
      std::fprintf(Icon == TMsgIcon::Error ? stderr : stdout, "%s\n", Text.c_str());
      return (Buttons & mbOK) ? TMsgResult::OK : TMsgResult::Cancel;
    }
    if (Backup) return TMsgResult::Yes;
    if (Yes) return TMsgResult::No;
    std::string shown;
    for (char c : Text)
      if (c != '\r') shown += c;
    std::fprintf(stderr, "%s\n[y]es / [n]o / [c]ancel: ", shown.c_str());
    std::string line;
    if (!ReadLine(line)) return TMsgResult::Cancel;
    if (!line.empty() && (line[0] == 'y' || line[0] == 'Y')) return TMsgResult::Yes;
    if (!line.empty() && (line[0] == 'n' || line[0] == 'N')) return TMsgResult::No;
    return TMsgResult::Cancel;
  }

  bool BrowseFolder(const std::string&, const std::string& Title, std::string& Folder) override {
    if (Backup) {
      Folder = BackupFolder;
      return true;
    }
    std::fprintf(stderr, "%s\nFolder: ", Title.c_str());
    return ReadLine(Folder);
  }

 private:
  static bool ReadLine(std::string& Line) {
    Line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') Line += char(c);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return c != EOF || !Line.empty();
  }
};

void PrintSummary(const TCleanStats& S, int Kept, int Deleted, int Records) {
  std::printf("files scanned: %lld\nitems kept: %d\ndeleted: %d\nname records updated: %d\n",
              static_cast<long long>(S.FilesScanned), Kept, Deleted, Records);
}

}  // namespace

int CmdClean(const CliArgs& Args) {
  CliOptions opt("clean [OPTIONS]",
                 "Removes the descriptions whose files are gone. Without --yes or --backup a\n"
                 "terminal is asked first; without a terminal the command refuses (exit 2).");
  opt.Option("root", "DIR", "scan DIR instead of every local file system (repeatable)")
      .Option("backup", "DIR", "first copy the database file into DIR, then proceed")
      .Flag("yes", "proceed without asking")
      .Flag("dry-run", "print what would be deleted, and write nothing");
  DatabaseOption(opt);
  opt.Parse(Args);
  opt.RequirePositional(0, 0);
  const bool dryRun = opt.Has("dry-run");
  const bool asked = !dryRun && !opt.Has("yes") && !opt.Has("backup");
  if (asked && !(rtl::IsTerminal(stdin) && rtl::IsTerminal(stderr)))
    throw EUsage("clean asks before it starts: give --yes or --backup DIR without a terminal");
  std::vector<std::string> roots;
  for (const std::string& r : opt.Values("root")) {
    if (!rtl::DirectoryExists(r)) throw EUsage("--root " + r + " is no folder");
    roots.push_back(rtl::ExpandFileName(r));
  }

  TVorStart start = CliStart(opt, dryRun);
  if (DatabaseMissing(start)) return 1;
  TCleanView view;
  view.Backup = opt.Has("backup");
  view.BackupFolder = opt.Value("backup");
  view.Yes = opt.Has("yes");
  TfrmVor form(view, start);
  view.OnClose = [&] { form.FormCloseQuery(); };
  form.FormCreate();
  if (!form.KVX().Active()) {
    PrintErrors(view);
    return 1;
  }
  if (!dryRun && !form.DatabaseWritable()) {
    PrintErrors(view);
    std::fprintf(stderr, "vorcli: the database %s cannot be written\n", form.DatabaseFile.c_str());
    return 1;
  }
  view.Errors.clear();
  form.CleanRoots = roots;
  const bool progress = rtl::IsTerminal(stderr);
  if (progress)
    form.OnScanProgress = [](int64_t Files) {
      std::fprintf(stderr, "\rscanning: %lld files", static_cast<long long>(Files));
    };
  auto endProgress = [&] {
    if (progress) std::fprintf(stderr, "\r%40s\r", "");
  };

  if (dryRun) {
    form.scanFile();
    endProgress();
    const int before = form.KVX().Count();
    const TCleanPlan plan = form.PlanClean();
    std::set<std::string> gone;
    for (const std::string& k : plan.Deletions) {
      if (!form.KVX().FindKey(k)) continue;
      const std::string stored = form.KVX().CurrentKey();
      if (gone.insert(stored).second) std::printf("delete %s\n", stored.c_str());
    }
    for (const auto& [name, key] : plan.NameRecords)
      std::printf("name record %s -> %s\n", name.c_str(), key.c_str());
    PrintSummary(form.LastClean, before - int(gone.size()), int(gone.size()),
                 int(plan.NameRecords.size()));
    return 0;
  }

  form.Clean();
  endProgress();
  const TCleanStats stats = form.LastClean;
  form.FormCloseQuery();
  PrintErrors(view);
  if (!view.Errors.empty()) return 1;
  if (!stats.Ran) {
    std::fprintf(stderr, "vorcli: nothing was cleaned\n");
    return 1;
  }
  PrintSummary(stats, stats.Kept, stats.Deleted, stats.NameRecordsUpdated);
  return 0;
}
