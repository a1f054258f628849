#include <cstdio>
#include <string>

#include "rtl/Shell.h"

namespace rtl {
namespace {

// Without a window the messages go to standard error; a question is asked
// there too and answered from standard input (no answer means no).
class TStdErrSink : public TMessageSink {
 public:
  void Information(const std::string& Caption, const std::string& Text) override {
    Print(Caption, Text);
  }
  void Error(const std::string& Caption, const std::string& Text) override { Print(Caption, Text); }
  bool Confirm(const std::string& Caption, const std::string& Text) override {
    Print(Caption, Text + " [y/N]");
    // The answer is the first character of the line; the whole line is
    // consumed. Read through stdio: the C++ streams would cost every start
    // of vorcli their initialisation.
    const int first = std::fgetc(stdin);
    for (int c = first; c != EOF && c != '\n';) c = std::fgetc(stdin);
    return first == 'y' || first == 'Y';
  }

 private:
  static void Print(const std::string& Caption, const std::string& Text) {
    if (Caption.empty())
      std::fprintf(stderr, "%s\n", Text.c_str());
    else
      std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
    std::fflush(stderr);
  }
};

TStdErrSink& DefaultSink() {
  static TStdErrSink sink;
  return sink;
}

TMessageSink*& CurrentSink() {
  static TMessageSink* sink = nullptr;
  return sink;
}

}  // namespace

TMessageSink& Messages() {
  TMessageSink* s = CurrentSink();
  return s ? *s : DefaultSink();
}

TMessageSink* SetMessageSink(TMessageSink* Sink) {
  TMessageSink* old = CurrentSink();
  CurrentSink() = Sink;
  return old;
}

}  // namespace rtl
