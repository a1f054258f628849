// vorcli search and delete: the Search Result list of the window, headless.
//
//   search TEXT [--db FILE]
//   delete KEY [--db FILE]
//
// search prints the full key of every description whose stored bytes or
// key hold TEXT (letters a-z in any case), one a line, in the list's order;
// nothing found: "No match found" (an empty database: "Empty Database") on
// standard error after "vorcli: ", as every message there, and exit 1. It
// opens the database read-only and changes no setting.
//
// delete removes the description under KEY (compared as the database
// compares keys) as Delete + OK on a result line does: the name record of
// its file name goes too when it points to that key. No such description:
// exit 1.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Start.h"
#include "rtl/Console.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

int CmdSearch(const CliArgs& Args) {
  CliOptions opt("search TEXT [OPTIONS]",
                 "Prints the full key of every description whose text or key holds TEXT, one a\n"
                 "line (letters in any case); none: exit 1.");
  DatabaseOption(opt);
  opt.Parse(Args);
  opt.RequirePositional(1, 1);
  rtl::SetBinaryStdio();
  TVorStart start = CliStart(opt, true);
  if (DatabaseMissing(start)) return 1;
  THeadlessView view;
  TfrmVor form(view, start);
  form.FormCreate();
  PrintErrors(view);
  if (!form.KVX().Active()) return 1;
  if (form.KVX().Count() == 0) {
    std::fprintf(stderr, "vorcli: Empty Database\n");
    return 1;
  }
  const std::vector<std::string> keys = form.SearchKeys(opt.Positional()[0]);
  if (keys.empty()) {
    std::fprintf(stderr, "vorcli: No match found\n");
    return 1;
  }
  for (const std::string& k : keys) view.ListAdd(k);
  std::string out;
  for (const std::string& line : view.ListLines) out += line + (rtl::kWindows ? "\r\n" : "\n");
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int CmdDelete(const CliArgs& Args) {
  CliOptions opt(
      "delete KEY [OPTIONS]",
      "Deletes the description under KEY (a full key as search prints it); none: exit 1.");
  DatabaseOption(opt);
  opt.Parse(Args);
  opt.RequirePositional(1, 1);
  TVorStart start = CliStart(opt, false);
  if (DatabaseMissing(start)) return 1;
  THeadlessView view;
  TfrmVor form(view, start);
  view.OnClose = [&] { form.FormCloseQuery(); };
  form.FormCreate();
  if (!form.DatabaseWritable()) {
    PrintErrors(view);
    std::fprintf(stderr, "vorcli: the database %s cannot be written\n", form.DatabaseFile.c_str());
    return 1;
  }
  const std::string& key = opt.Positional()[0];
  const bool found = form.DeleteEntry(key);
  form.FormCloseQuery();
  PrintErrors(view);
  if (!found) {
    std::fprintf(stderr, "vorcli: no description under %s\n", key.c_str());
    return 1;
  }
  return view.Errors.empty() ? 0 : 1;
}
