#include "rtl/Console.h"

#include <fcntl.h>
#include <io.h>

#include "rtl/win32/Win.h"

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

}  // namespace rtl
