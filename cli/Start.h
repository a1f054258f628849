// How vorcli starts the window's core on a database.
#pragma once

#include <string>

#include "app/HeadlessView.h"
#include "app/Main.h"
#include "cli/Options.h"

// The target a user typed, as the window gets it from the shell: a full
// path (a relative one is taken from the current folder, "." and ".."
// resolved). An empty argument, and one that the command line's
// conversion could not hold exactly (IsLossyArgument), stay as given.
std::string CliTargetPath(const std::string& Argument);

// Declares the --db FILE option of a command that works on the database.
CliOptions& DatabaseOption(CliOptions& Opt);

// A headless start: the database is --db FILE when given, else the
// "Options"\"KVXFile" setting, else the default (app/Database.h). ReadOnly:
// opened read-only, a missing database refused. Argument (made a full path
// by CliTargetPath) is argument 1 when HasArgument.
TVorStart CliStart(const CliOptions& Opt, bool ReadOnly, const std::string& Argument = "",
                   bool HasArgument = false);

// True, after saying so on standard error, when the database of Start does
// not exist (the commands that need one stop there with exit 1).
bool DatabaseMissing(const TVorStart& Start);

// The errors the view recorded, on standard error.
void PrintErrors(const THeadlessView& View);
