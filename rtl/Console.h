// The standard streams of a console program (vorcli): binary mode, whether
// a stream is a terminal, and reading a line without echo.
#pragma once

#include <cstdio>
#include <string>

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

}  // namespace rtl
