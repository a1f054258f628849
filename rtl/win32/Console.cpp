#include "rtl/Console.h"

#include <fcntl.h>
#include <io.h>

#include "rtl/win32/Win.h"

#include <shellapi.h>

#include <algorithm>

#include "rtl/Locale.h"

namespace rtl {

void SetBinaryStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

bool IsTerminal(FILE* F) { return _isatty(_fileno(F)) != 0; }

bool ReadSecretLine(std::string& Line) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  bool restore = GetConsoleMode(in, &mode) && SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
  Line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    if (c != '\r') Line.push_back(char(c));
  if (restore) SetConsoleMode(in, mode);
  return c != EOF || !Line.empty();
}

std::vector<std::string> ProgramArguments(int Argc, char** Argv, std::vector<bool>* Lossy) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  if (Lossy) Lossy->clear();
  if (!wide) {
    for (int i = 1; i < Argc; ++i) args.push_back(Argv[i]);
    if (Lossy) Lossy->assign(args.size(), false);
    return args;
  }
  for (int i = 1; i < n; ++i) {
    std::u16string w(reinterpret_cast<const char16_t*>(wide[i]));
    std::string a = WideToText(w);
    args.push_back(a);
    // Each character the code page lacks became a "?".
    if (Lossy)
      Lossy->push_back(std::count(a.begin(), a.end(), '?') != std::count(w.begin(), w.end(), u'?'));
  }
  LocalFree(wide);
  return args;
}

}  // namespace rtl
