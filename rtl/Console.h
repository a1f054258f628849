// The standard streams of a console program (vorcli): binary mode, whether
// a stream is a terminal, and reading a line without echo.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace rtl {

// Standard input and output carry bytes as they are: no CR is added before
// LF or taken away on Windows (POSIX streams are binary already).
void SetBinaryStdio();
// Whether F is connected to a terminal (console).
bool IsTerminal(FILE* F);
// One line of standard input (LF or CR LF ended; neither is kept) with the
// terminal's echo off while it is typed, so that a password is not shown.
// False at the end of input with nothing read.
bool ReadSecretLine(std::string& Line);

// The program's arguments after its name. Windows: read from the wide
// command line and converted to the ANSI code page without best-fit
// characters (a character the code page lacks becomes "?", never a
// look-alike that would name another file); Lossy, when given, receives
// per argument whether that happened. POSIX: argv as given, never lossy.
std::vector<std::string> ProgramArguments(int Argc, char** Argv,
                                          std::vector<bool>* Lossy = nullptr);

}  // namespace rtl
