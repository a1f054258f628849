/*
 * Sets the standard streams to binary mode, tells whether a stream is a terminal, reads a line
 * with the console echo turned off, and rebuilds the program arguments from the wide command line
 * as code page text.
 */
#include "rtl/Console.h"

#include <fcntl.h>
#include <io.h>

#include "rtl/win32/Win.h"

#include <algorithm>

#include "rtl/Locale.h"
#include "rtl/Shell.h"

namespace rtl {

void SetBinaryStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

bool IsTerminal(FILE* F) { return _isatty(_fileno(F)) != 0; }

bool ReadSecretLine(std::string& Line) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Only if both calls succeed is there a mode to put back; input redirected from a file or pipe
  // fails GetConsoleMode and is read as it is.
  bool restore = GetConsoleMode(in, &mode) && SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
  Line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    if (c != '\r') Line.push_back(char(c));
  if (restore) SetConsoleMode(in, mode);
  // An empty line still counts as read; false means the input ended before any character was kept.
  return c != EOF || !Line.empty();
}

std::vector<std::string> ProgramArguments(int, char**, std::vector<bool>* Lossy) {
  const std::vector<std::wstring> wide = SplitCommandLine(std::wstring(GetCommandLineW()));
  std::vector<std::string> args;
  if (Lossy) Lossy->clear();
  for (size_t i = 1; i < wide.size(); ++i) {
    const std::u16string w(wide[i].begin(), wide[i].end());
    std::string a = WideToText(w);
    // Each character the code page lacks became a "?".
    if (Lossy)
      Lossy->push_back(std::count(a.begin(), a.end(), '?') != std::count(w.begin(), w.end(), u'?'));
    args.push_back(std::move(a));
  }
  return args;
}

}  // namespace rtl
