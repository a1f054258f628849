// vorcli show and set: the Description page of the window, headless.
//
//   show PATH [--rtf] [--source] [--db FILE]
//   set PATH [TEXT|-] [--db FILE]
//
// show prints what the Description page shows at start-up, as plain text
// in the platform's coding (nothing found: no output, exit 1). --source
// first prints where it came from ("source: full key", "source: name
// record KEY", "source: bare name", "source: descript.ion", "source:
// files.bbs", "source: archive entry NAME"); --rtf prints the stored bytes
// (for the other sources the text as found). show opens the database
// read-only, refuses a missing one, and never writes.
//
// set stores TEXT (standard input when TEXT is "-" or missing) as the
// Description page saves a modified memo: rich text, the name record, the
// change count, the 31st save packing. A TEXT that begins with "{\rtf" is
// stored as given; an empty text deletes the description.
//
// The database is --db FILE, else the "Options"\"KVXFile" setting, else the
// default (app/Database.h).
#include <cstdio>
#include <string>

#include "app/HeadlessView.h"
#include "app/Main.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Start.h"
#include "rtl/Console.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

TVorStart StartFor(const CliOptions& Opt, bool ReadOnly) {
  return CliStart(Opt, ReadOnly, Opt.Positional()[0], true);
}

// Text with CR LF line ends as the platform's lines, ending with one.
void PrintText(const std::string& Text) {
  std::string out;
  out.reserve(Text.size() + 1);
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') continue;
    if (Text[i] == '\n' && rtl::kWindows) out += '\r';
    out += Text[i];
  }
  if (!out.empty() && out.back() != '\n') out += rtl::kWindows ? "\r\n" : "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string SourceLine(const TfrmVor& F) {
  switch (F.LastSource()) {
    case TDescSource::FullKey: return "source: full key";
    case TDescSource::NameRecord: return "source: name record " + F.SourceDetail();
    case TDescSource::BareName: return "source: bare name";
    case TDescSource::DescriptIon: return "source: descript.ion";
    case TDescSource::FilesBbs: return "source: files.bbs";
    case TDescSource::ArchiveEntry: return "source: archive entry " + F.SourceDetail();
    case TDescSource::None: break;
  }
  return "";
}

bool FromDatabase(TDescSource S) {
  return S == TDescSource::FullKey || S == TDescSource::NameRecord || S == TDescSource::BareName;
}

std::string ReadAll(FILE* F) {
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, F)) > 0) s.append(buf, n);
  return s;
}

}  // namespace

int CmdShow(const CliArgs& Args) {
  CliOptions opt(
      "show PATH [OPTIONS]",
      "Prints the description of a file or folder as the window shows it (none: exit 1).");
  opt.Flag("rtf", "the stored rich text instead of plain text")
      .Flag("source", "first a line saying where the description came from");
  DatabaseOption(opt);
  opt.Parse(Args);
  opt.RequirePositional(1, 1);
  rtl::SetBinaryStdio();
  TVorStart start = StartFor(opt, true);
  if (DatabaseMissing(start)) return 1;
  THeadlessView view;
  TfrmVor form(view, start);
  form.FormCreate();
  PrintErrors(view);
  if (form.LastSource() == TDescSource::None) return 1;
  if (opt.Has("source")) std::printf("%s\n", SourceLine(form).c_str());
  if (opt.Has("rtf") && FromDatabase(form.LastSource())) {
    TMemoryStream& m = *form.DescStream;
    std::fwrite(m.Memory(), 1, size_t(m.Size()), stdout);
  } else {
    PrintText(view.MemoText());
  }
  return 0;
}

int CmdSet(const CliArgs& Args) {
  CliOptions opt("set PATH [TEXT|-] [OPTIONS]",
                 "Stores TEXT (standard input when TEXT is - or missing) as the description of\n"
                 "PATH; an empty text deletes it. A TEXT starting with {\\rtf is stored as given.");
  DatabaseOption(opt);
  opt.Parse(Args);
  opt.RequirePositional(1, 2);
  rtl::SetBinaryStdio();
  const bool fromInput = opt.Positional().size() < 2 || opt.Positional()[1] == "-";
  const std::string text = fromInput ? ReadAll(stdin) : opt.Positional()[1];

  THeadlessView view;
  TfrmVor form(view, StartFor(opt, false));
  view.OnClose = [&] { form.FormCloseQuery(); };
  form.FormCreate();
  if (!form.DatabaseWritable()) {
    PrintErrors(view);
    if (IsLossyArgument(form.TargetPath)) {
      std::fprintf(stderr, "vorcli: %s holds characters the description database cannot store\n",
                   form.TargetPath.c_str());
      return 1;
    }
    std::fprintf(stderr, "vorcli: the database %s cannot be written\n", form.DatabaseFile.c_str());
    return 1;
  }
  if (form.CurrentPage() != pgDescription) form.btnDescriptionClick();
  view.Errors.clear();
  if (IsRichText(text))
    view.MemoLoad(text);
  else
    view.MemoSetText(text);
  view.SetMemoModified(true);
  form.FormCloseQuery();
  PrintErrors(view);
  if (!form.SavedElsewhere().empty())
    std::fprintf(stderr, "vorcli: %s changed meanwhile: the descriptions were saved in %s\n",
                 form.DatabaseFile.c_str(), form.SavedElsewhere().c_str());
  return view.Errors.empty() ? 0 : 1;
}
