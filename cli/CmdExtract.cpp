// Placeholder until the extractors land.
#include "cli/Commands.h"
#include "cli/Options.h"
int CmdExtract(const CliArgs&) {
  throw EUsage("the extract command is not available in this build yet");
}
