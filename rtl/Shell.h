// Process start, shell verbs, and the message boxes portable code may need.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rtl {

// Starts a program without waiting. Args[0] is the program; arguments are
// passed as they stand (no shell interprets them). On Windows they are
// quoted into one command line by the usual rules.
bool StartProcess(const std::vector<std::string>& Args);
// Runs a program, waits for it and returns its exit code, or -1 when it could
// not start (tests and the setup mode use it). Args as for StartProcess; on
// Windows a single element is taken as a whole command line as it stands
// (for programs such as rundll32 that parse their own command line).
int RunAndWait(const std::vector<std::string>& Args);
// Args as one Windows command line: an argument with a blank or a double
// quote (or an empty one) goes in double quotes, with backslashes before a
// quote doubled and the quote escaped, so that the C runtime's parser gives
// back exactly Args.
std::string QuoteCommandLine(const std::vector<std::string>& Args);
// One argument always in double quotes, by the same rules (backslashes before
// the closing quote doubled, so "C:\\" gives back C:\).
std::string QuotedArgument(const std::string& A);
// A Windows command line split into its arguments the way CommandLineToArgvW
// splits it. Argument 0, the program, runs to the next quote when it starts
// with one, else to the first blank (space or tab); no escapes. Then:
// arguments are separated by blanks outside quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes a quoted part; 2n+1
// give n backslashes and a literal quote; other backslashes are literal. In a
// quoted part, "" gives a literal quote and ends the quoted part ("a""b c"
// is a"b and c), and every third quote of a run gives one. An unclosed quote
// runs to the end. An empty line gives no arguments at all. The narrow form
// takes UTF-8 (only ASCII bytes are looked at).
std::vector<std::string> SplitCommandLine(const std::string& Line);
std::vector<std::wstring> SplitCommandLine(const std::wstring& Line);
// Opens a document, folder or URL with its associated program ("open"), or a
// folder in the file manager ("explore").
bool ShellOpen(const std::string& Target);
bool ShellExplore(const std::string& Folder);

// How portable code shows a message to the user: the window supplies boxes,
// vorcli prints to standard error. The default prints to standard error and
// takes the answer to a question from a line of standard input ("y" or "Y"
// first means yes; end of input means no).
class TMessageSink {
 public:
  virtual ~TMessageSink() = default;
  virtual void Information(const std::string& Caption, const std::string& Text) = 0;
  virtual void Error(const std::string& Caption, const std::string& Text) = 0;
  // Yes/no question; true for yes.
  virtual bool Confirm(const std::string& Caption, const std::string& Text) = 0;
};
TMessageSink& Messages();
// Installs a sink (not owned) and returns the previous one; nullptr restores
// the default.
TMessageSink* SetMessageSink(TMessageSink* Sink);

}  // namespace rtl
