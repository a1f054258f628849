// Placeholder until the archive catalogue lands.
#include "cli/Commands.h"
#include "cli/Options.h"
int CmdType(const CliArgs&) { throw EUsage("the type command is not available in this build yet"); }
int CmdList(const CliArgs&) { throw EUsage("the list command is not available in this build yet"); }
