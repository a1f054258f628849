// The subcommands of vorcli. Each takes the arguments after its own name,
// writes its results to standard output, and returns the exit code: 0 for
// success, 1 for a failure it reported. Usage errors throw EUsage (exit 2);
// exceptions of the system's families end the run with their message
// (exit 1).
#pragma once

#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

int CmdKvx(const CliArgs& Args);      // cli/CmdKvx.cpp: inspect or rescue a database
int CmdType(const CliArgs& Args);     // cli/CmdType.cpp: archive type detection
int CmdList(const CliArgs& Args);     // cli/CmdList.cpp: archive listing
int CmdExtract(const CliArgs& Args);  // cli/CmdExtract.cpp: archive extraction
int CmdInfo(const CliArgs& Args);     // cli/CmdInfo.cpp: the File Info page
int CmdShow(const CliArgs& Args);     // cli/CmdShow.cpp: a file's description
int CmdSet(const CliArgs& Args);      // cli/CmdShow.cpp: store a description
int CmdSearch(const CliArgs& Args);   // cli/CmdSearch.cpp: search every description
int CmdDelete(const CliArgs& Args);   // cli/CmdSearch.cpp: delete one description
int CmdClean(const CliArgs& Args);    // cli/CmdClean.cpp: the clean-up
