#pragma once

#include "cli/CliCommandLine.h"

// powerclamp-cli report: reads the logs, works out the survey's report and writes it. Runs to its
// end without an event loop; returns the exit status.
int runReportCommand(const CliCommandLine &commandLine);
