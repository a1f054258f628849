// vorcli: the command-line front end to Vorendo's core.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "rtl/Classes.h"
#include "rtl/Console.h"

#ifndef VOR_VERSION
// The macro is pasted between string literals below, so a build that defines it must supply a
// quoted string.
#define VOR_VERSION "0.0.0"
#endif

namespace {

// One row per subcommand: name must equal the first argument exactly, case included, and synopsis
// is printed as it stands, so its column spacing is typed into the text.
struct Command {
  const char* name;
  int (*run)(const CliArgs&);
  const char* synopsis;
};

// The subcommands, in the order --help shows them.
const Command kCommands[] = {
    {"kvx", CmdKvx, "kvx SUBCOMMAND DATABASE ...  inspect or rescue a database"},
    {"type", CmdType, "type FILE                    archive type, start and size"},
    {"list", CmdList, "list ARCHIVE                 list the entries of an archive"},
    {"extract", CmdExtract, "extract ARCHIVE [DIR]        extract an archive"},
    {"info", CmdInfo, "info PATH                    the File Info page of a file"},
    {"show", CmdShow, "show PATH                    the description of a file"},
    {"set", CmdSet, "set PATH [TEXT|-]            store a description"},
    {"search", CmdSearch, "search TEXT                  keys whose description holds TEXT"},
    {"delete", CmdDelete, "delete KEY                   delete a description"},
    {"clean", CmdClean, "clean                        drop descriptions of vanished files"},
};

void PrintHelp() {
  std::printf("Vorendo? " VOR_VERSION
              " - descriptions for files and folders\n"
              "usage: vorcli COMMAND [ARGUMENTS] [OPTIONS]\n\ncommands:\n");
  for (const Command& c : kCommands) std::printf("  %s\n", c.synopsis);
  std::printf(
      "\n'vorcli COMMAND --help' shows the options of a command.\n"
      "\noptions:\n  -h, --help  this text\n  --version   the version\n"
      "\nexit codes: 0 success, 1 failure, 2 usage error\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bool> lossy;
  std::vector<std::string> args = rtl::ProgramArguments(argc, argv, &lossy);
  // Done before dispatch, because commands ask IsLossyArgument while they resolve their paths.
  NoteLossyArguments(args, lossy);
  // Declared outside the try so that the EUsage handler can read it; it points to the general help
  // until a command matches.
  std::string hint = "vorcli --help";
  // Handlers are tried in order, so the one for std::exception has to stay last or it could take
  // help and usage exits for failures.
  try {
    if (args.empty()) throw EUsage("no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      PrintHelp();
      return 0;
    }
    if (args[0] == "--version") {
      std::printf("vorcli " VOR_VERSION "\n");
      return 0;
    }
    for (const Command& c : kCommands) {
      if (args[0] == c.name) {
        hint = std::string("vorcli ") + c.name + " --help";
        // Set before the run, since a CliOptions built with an empty synopsis reads the name in
        // its constructor.
        SetCommandName(c.name);
        // The command's own name is dropped: "show a.txt --rtf" reaches CmdShow as {"a.txt",
        // "--rtf"}. The empty check above guarantees that begin() + 1 is valid.
        int rc = c.run(CliArgs(args.begin() + 1, args.end()));
        std::fflush(stdout);
        return rc;
      }
    }
    throw EUsage("unknown command '" + args[0] + "'");
  } catch (const EHelpShown&) {
    std::fflush(stdout);
    return 0;
  } catch (const EUsage& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorcli: %s\nTry '%s'.\n", e.what(), hint.c_str());
    return 2;
  } catch (const std::exception& e) {
    Fail(e.what());
    return 1;
  }
}
