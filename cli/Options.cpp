/*
 * Sorts a subcommand's arguments into option values and positionals, and words the messages that
 * commands print. A command declares its flags and options first, then calls Parse, then checks
 * the positional count and queries the results; a name not declared by then is rejected.
 * Verbosity, the command name and the set of lossy arguments are process-wide: Parse changes the
 * first, while main fills the other two before a command runs. Text built before Parse therefore
 * follows the verbosity in force at that moment.
 */
#include "cli/Options.h"

#include <cctype>
#include <cstdio>

#include "archive/ArcMessages.h"
#include "rtl/FileSys.h"
#include "rtl/Streams.h"

namespace {

// Arguments are remembered by their text, not their position, so a lookup works only with the
// unchanged string.
std::set<std::string>& LossyArguments() {
  static std::set<std::string> args;
  return args;
}

TVerbosity gVerbosity = TVerbosity::Normal;

}  // namespace

void NoteLossyArguments(const std::vector<std::string>& Args, const std::vector<bool>& Lossy) {
  for (size_t i = 0; i < Args.size() && i < Lossy.size(); ++i)
    if (Lossy[i]) LossyArguments().insert(Args[i]);
}

bool IsLossyArgument(const std::string& Arg) { return LossyArguments().count(Arg) != 0; }

static std::string& CommandNameStore() {
  static std::string name = "COMMAND";
  return name;
}
const std::string& CommandName() { return CommandNameStore(); }
void SetCommandName(const std::string& Name) { CommandNameStore() = Name; }

TVerbosity Verbosity() { return gVerbosity; }
void SetVerbosity(TVerbosity V) { gVerbosity = V; }

void Say(const std::string& Line) {
  // Quiet stops only this function; Fail does not look at the verbosity.
  if (gVerbosity == TVerbosity::Quiet) return;
  std::fwrite(Line.data(), 1, Line.size(), stdout);
  std::fputc('\n', stdout);
}

void Fail(const std::string& Text) {
  std::fflush(stdout);  // keeps the order of the two streams on one terminal
  std::fprintf(stderr, "vorcli: %s\n", Text.c_str());
  std::fflush(stderr);
}

std::string ArchiveTypeProblem(TArcType Type, bool Extract) {
  // These two refusals hold for listing as well, so they come before the Extract test.
  if (Type == atFileError) return "cannot be read as an archive (too short or unreadable)";
  if (Type == atUnknown || Type == atNA) return "not an archive of a known type";
  if (!Extract) return "";
  // "atPakExe" -> "PAK (self-extracting)".
  std::string n = ArcTypeName(Type);
  if (n.rfind("at", 0) == 0) n.erase(0, 2);
  // The length test keeps a name that is just "Exe" from being cut to nothing.
  const bool exe = n.size() > 3 && n.compare(n.size() - 3, 3, "Exe") == 0;
  if (exe) n.resize(n.size() - 3);
  // The cast matters because toupper is undefined for negative values other than EOF, which a
  // plain char can hold.
  for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
  return n + (exe ? " (self-extracting)" : "") + " archives cannot be extracted";
}

std::string BrokenHeaderText(int64_t At, int32_t Id) {
  const std::string at = std::to_string(At);
  // With --verbose the id follows the whole sentence: At 120 and Id 25135 end in "at offset 120
  // (25135)".
  return WithId(Id == 25135 ? "the file is cut short inside the header at offset " + at
                            : "damaged header at offset " + at + " (" + ArcMessage(Id) + ")",
                Id);
}

std::string WithId(const std::string& Text, int32_t Id) {
  if (gVerbosity != TVerbosity::Verbose) return Text;
  return Text + " (" + std::to_string(Id) + ")";
}

std::string EscapedName(const std::string& S) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned so that bytes from 0x80 up pass through unchanged; as negative chars they
  // would count as below 0x20. Byte 0x1b has the halves 1 and 11 and becomes \x1b.
  for (unsigned char c : S) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string InputProblem(const std::string& Path, bool EmptyOk) {
  // Folders are tested first so that they get their own reason.
  if (rtl::DirectoryExists(Path)) return "is a folder";
  if (!rtl::FileExists(Path)) return "no such file or folder";
  try {
    // Opening the file is the actual test, as an existing file may still refuse to open; the
    // stream is gone again when the try block ends.
    TFileStream f(Path, fmOpenRead | fmShareDenyNone);
    if (!EmptyOk && f.Size() == 0) return "empty file";
  } catch (const std::exception&) {
    return rtl::LastErrorMessage().empty() ? "cannot be opened" : rtl::LastErrorMessage();
  }
  return "";
}

CliOptions::CliOptions(std::string Synopsis, std::string About)
    : synopsis_(std::move(Synopsis)), about_(std::move(About)) {
  if (synopsis_.empty()) synopsis_ = CommandName() + " [ARGUMENTS]";
}

CliOptions& CliOptions::Flag(const std::string& Name, const std::string& Help) {
  flags_.insert(Name);
  help_.push_back({"--" + Name, Help});
  return *this;
}

CliOptions& CliOptions::Option(const std::string& Name, const std::string& Arg,
                               const std::string& Help) {
  options_.insert(Name);
  help_.push_back({"--" + Name + " " + Arg, Help});
  return *this;
}

std::string CliOptions::HelpText() const {
  std::vector<THelpRow> rows = help_;
  rows.push_back({"-q, --quiet", "print errors only"});
  rows.push_back({"--verbose", "show the message ids beside the messages"});
  rows.push_back({"-h, --help", "this text"});
  rows.push_back({"--", "end of the options: what follows is an argument"});
  size_t width = 0;
  // The widest left column sets the padding, and the added 2 keeps a gap even there. With a width
  // of 11 from "-q, --quiet", "--db FILE" (9) gets 4 spaces.
  for (const THelpRow& r : rows) width = std::max(width, r.Left.size());
  std::string s = "usage: vorcli " + synopsis_ + "\n\n";
  if (!about_.empty()) s += about_ + "\n\n";
  s += "options:\n";
  for (const THelpRow& r : rows)
    s += "  " + r.Left + std::string(width - r.Left.size() + 2, ' ') + r.Help + "\n";
  return s;
}

void CliOptions::Parse(const std::vector<std::string>& Args) {
  bool optionsEnded = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    // A lone "-" is shorter than 2 and so stays positional, which lets "set PATH -" mean standard
    // input.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Arguments are handled left to right, so help wins over a bad option after it but not over
    // one before it.
    if (a == "-h" || a == "--help") {
      std::string help = HelpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      throw EHelpShown();
    }
    if (a == "-q" || a == "--quiet") {
      SetVerbosity(TVerbosity::Quiet);
      continue;
    }
    if (a == "--verbose") {
      SetVerbosity(TVerbosity::Verbose);
      continue;
    }
    if (a[1] != '-') throw EUsage("unknown option " + a + " (a file of that name: -- " + a + ")");
    std::string name = a.substr(2), value;
    bool inlineValue = false;
    // Only the first "=" splits: "--db=a=b" gives the name db and the value "a=b". "--db=" counts
    // as given, with an empty value.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inlineValue = true;
    }
    if (flags_.count(name)) {
      if (inlineValue) throw EUsage("option --" + name + " takes no value");
      // Creates an empty list, which is enough for Has to report the flag.
      values_[name];
    } else if (options_.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= Args.size()) throw EUsage("option --" + name + " needs a value");
        // The next argument is taken whatever it looks like, even "--" or "-q", and the increment
        // keeps the loop from reading it again.
        value = Args[++i];
      }
      values_[name].push_back(value);
    } else {
      throw EUsage("unknown option --" + name);
    }
  }
}

std::string CliOptions::Value(const std::string& Name, const std::string& Default) const {
  auto it = values_.find(Name);
  // A flag's list is empty, so it yields Default too; back() must not be called on it.
  return it == values_.end() || it->second.empty() ? Default : it->second.back();
}

std::vector<std::string> CliOptions::Values(const std::string& Name) const {
  auto it = values_.find(Name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

void CliOptions::RequirePositional(size_t Min, size_t Max) const {
  RequirePositional(Min, Max, synopsis_);
}

void CliOptions::RequirePositional(size_t Min, size_t Max, const std::string& Usage) const {
  if (positional_.size() < Min || positional_.size() > Max) throw EUsage("usage: vorcli " + Usage);
}
