// How vorcli starts the window's core on a database.
#pragma once

#include <string>

#include "app/HeadlessView.h"
#include "app/Main.h"
#include "cli/Options.h"

// A headless start: the database is DbOption (--db) when given, else the
// "Options"\"KVXFile" setting, else the default (app/Database.h). ReadOnly:
// opened read-only, a missing database refused. Argument empty: started
// without an argument.
TVorStart CliStart(const std::string& DbOption, bool ReadOnly, const std::string& Argument = "",
                   bool HasArgument = false);

// The errors the view recorded, on standard error.
void PrintErrors(const THeadlessView& View);
