// Placeholder until the archive listing lands.
#include "cli/Commands.h"
#include "cli/Options.h"
int CmdList(const CliArgs&) { throw EUsage("the list command is not available in this build yet"); }
