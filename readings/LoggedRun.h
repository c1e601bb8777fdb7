#pragma once

// The run's readings as an opened log holds them, so the run's trend window exports the same
// survey report as a log read back from its files.

#include "readings/LoggedReadings.h"

class RunReadings;

// Answers whose wall-clock time goes back before one taken (a clock set back) are left out and
// counted, as reading the run's log back would.
LoggedReadings loggedReadingsOf(const RunReadings &run);
