// Placeholder until the database component lands.
#include "cli/Commands.h"
#include "cli/Options.h"
int CmdKvx(const CliArgs&) { throw EUsage("the kvx command is not available in this build yet"); }
