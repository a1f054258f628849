// vorcli's argument parsing: one small parser every subcommand uses.
//
// A subcommand declares its flags (no value) and options (one value, given
// as "--name VALUE" or "--name=VALUE"; repeatable options collect every
// value); everything else is positional. "--" ends option parsing. Unknown
// options and missing values are usage errors (exit code 2).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "rtl/Classes.h"

// A usage error: vorcli prints it with a hint and exits with 2.
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

class CliOptions {
 public:
  CliOptions& Flag(const std::string& Name);
  CliOptions& Option(const std::string& Name);  // single or repeated value

  // Parses Args; throws EUsage.
  void Parse(const std::vector<std::string>& Args);

  bool Has(const std::string& Name) const { return values_.count(Name) != 0; }
  // The last value of an option, or Default.
  std::string Value(const std::string& Name, const std::string& Default = "") const;
  // Every value given for an option, in order.
  std::vector<std::string> Values(const std::string& Name) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  // Throws EUsage unless Min <= positional count <= Max.
  void RequirePositional(size_t Min, size_t Max, const std::string& Usage) const;

 private:
  std::set<std::string> flags_, options_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

// Arguments that the command line's conversion to single-byte text could
// not hold exactly (Windows: characters outside the code page, now "?").
void NoteLossyArguments(const std::vector<std::string>& Args, const std::vector<bool>& Lossy);
bool IsLossyArgument(const std::string& Arg);
