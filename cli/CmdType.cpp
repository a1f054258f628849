// Placeholder until the archive catalogue lands.
#include "cli/Commands.h"
#include "cli/Options.h"
int CmdType(const CliArgs&) { throw EUsage("the type command is not available in this build yet"); }
