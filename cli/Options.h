// vorcli's argument parsing and reporting: one small parser every
// subcommand uses, and the one place messages are printed.
//
// A subcommand declares its flags (no value) and options (one value, given
// as "--name VALUE" or "--name=VALUE"; repeatable options collect every
// value), each with a line of help; everything else is positional. "--"
// ends option parsing, so a file named "-h" is reached as "-- -h". Every
// command also takes:
//   -h, --help   its usage and every option, on standard output (exit 0)
//   -q, --quiet  errors only
//   --verbose    the system's message ids beside its messages
// Unknown options and missing values are usage errors (exit code 2).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/AwkMain.h"
#include "rtl/Classes.h"

// A usage error: vorcli prints it with a hint and exits with 2.
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

// Thrown once a command's help was printed: the run ends with exit 0.
class EHelpShown : public Exception {
 public:
  EHelpShown() : Exception("help shown") {}
};

class CliOptions {
 public:
  // Synopsis: the usage after "vorcli " ("list ARCHIVE [OPTIONS]"; empty:
  // the running command's name and "[ARGUMENTS]"); About: what the command
  // does, shown under it by --help.
  explicit CliOptions(std::string Synopsis = "", std::string About = "");

  CliOptions& Flag(const std::string& Name, const std::string& Help = "");
  // Arg names the value in the help ("W", "FILE").
  CliOptions& Option(const std::string& Name, const std::string& Arg = "VALUE",
                     const std::string& Help = "");

  // Parses Args; throws EUsage, or EHelpShown after printing the help.
  void Parse(const std::vector<std::string>& Args);

  bool Has(const std::string& Name) const { return values_.count(Name) != 0; }
  // The last value of an option, or Default.
  std::string Value(const std::string& Name, const std::string& Default = "") const;
  // Every value given for an option, in order.
  std::vector<std::string> Values(const std::string& Name) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  // Throws EUsage unless Min <= positional count <= Max.
  void RequirePositional(size_t Min, size_t Max) const;
  void RequirePositional(size_t Min, size_t Max, const std::string& Usage) const;

  // The text --help prints.
  std::string HelpText() const;

 private:
  struct THelpRow {
    std::string Left, Help;
  };
  std::string synopsis_, about_;
  std::vector<THelpRow> help_;
  std::set<std::string> flags_, options_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

// The subcommand being run ("list"), set by the dispatcher.
const std::string& CommandName();
void SetCommandName(const std::string& Name);

// How much vorcli says (-q, --verbose): set by the option parser.
enum class TVerbosity { Quiet, Normal, Verbose };
TVerbosity Verbosity();
void SetVerbosity(TVerbosity V);

// Progress and results for people (standard output; nothing with -q).
void Say(const std::string& Line);
// A failure in words, on standard error, as "vorcli: TEXT".
void Fail(const std::string& Text);
// A system message with its id shown only with --verbose: "TEXT (ID)".
std::string WithId(const std::string& Text, int32_t Id);

// A name made safe for one line of output: tab, line ends and other
// control characters written as \t, \n, \r and \xHH.
std::string EscapedName(const std::string& S);

// Why Path cannot be read as an input file, in words ("no such file or
// folder", "is a folder", "empty file", the system's reason for a file
// that cannot be opened), or "" when it can. EmptyOk: an empty file is
// acceptable.
std::string InputProblem(const std::string& Path, bool EmptyOk = false);

// Why a file of the detected type cannot be listed or extracted, in words:
// too short or unreadable, of no known type, or "ZIP archives cannot be
// extracted" style (the family as users name it). Extract: the question
// is extraction (else listing, where only the first two apply).
std::string ArchiveTypeProblem(TArcType Type, bool Extract);

// Where a listing's walk stopped, in words: "the file is cut short inside
// the header at offset N" for 25135, else "damaged header at offset N
// (TEXT)" with the system's text of Id; the id shown with --verbose.
std::string BrokenHeaderText(int64_t At, int32_t Id);

// Arguments that the command line's conversion to single-byte text could
// not hold exactly (Windows: characters outside the code page, now "?").
void NoteLossyArguments(const std::vector<std::string>& Args, const std::vector<bool>& Lossy);
bool IsLossyArgument(const std::string& Arg);
