/*
 * Console input and program arguments on POSIX, where standard streams need no switch to binary.
 */
#include "rtl/Console.h"

#include <termios.h>
#include <unistd.h>

namespace rtl {

void SetBinaryStdio() {}

bool IsTerminal(FILE* F) { return isatty(fileno(F)) != 0; }

bool ReadSecretLine(std::string& Line) {
  termios old{};
  bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
  // False when input is no terminal, such as a pipe; the line is then read without touching echo.
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  Line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n')
    if (c != '\r') Line.push_back(char(c));
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // An empty line still succeeds; only end of input with nothing read fails.
  return c != EOF || !Line.empty();
}

std::vector<std::string> ProgramArguments(int Argc, char** Argv, std::vector<bool>* Lossy) {
  std::vector<std::string> args(Argv + (Argc > 0 ? 1 : 0), Argv + (Argc > 0 ? Argc : 0));
  if (Lossy) Lossy->assign(args.size(), false);
  return args;
}

}  // namespace rtl
