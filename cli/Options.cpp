#include "cli/Options.h"

namespace {

std::set<std::string>& LossyArguments() {
  static std::set<std::string> args;
  return args;
}

}  // namespace

void NoteLossyArguments(const std::vector<std::string>& Args, const std::vector<bool>& Lossy) {
  for (size_t i = 0; i < Args.size() && i < Lossy.size(); ++i)
    if (Lossy[i]) LossyArguments().insert(Args[i]);
}

bool IsLossyArgument(const std::string& Arg) { return LossyArguments().count(Arg) != 0; }

CliOptions& CliOptions::Flag(const std::string& Name) {
  flags_.insert(Name);
  return *this;
}

CliOptions& CliOptions::Option(const std::string& Name) {
  options_.insert(Name);
  return *this;
}

void CliOptions::Parse(const std::vector<std::string>& Args) {
  bool optionsEnded = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    if (optionsEnded || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      if (a == "--") {
        optionsEnded = true;
        continue;
      }
      positional_.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    bool inlineValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inlineValue = true;
    }
    if (flags_.count(name)) {
      if (inlineValue) throw EUsage("option --" + name + " takes no value");
      values_[name];
    } else if (options_.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= Args.size()) throw EUsage("option --" + name + " needs a value");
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
  return it == values_.end() || it->second.empty() ? Default : it->second.back();
}

std::vector<std::string> CliOptions::Values(const std::string& Name) const {
  auto it = values_.find(Name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

void CliOptions::RequirePositional(size_t Min, size_t Max, const std::string& Usage) const {
  if (positional_.size() < Min || positional_.size() > Max) throw EUsage("usage: vorcli " + Usage);
}
