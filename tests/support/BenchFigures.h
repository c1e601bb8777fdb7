#pragma once

#include <functional>

// Runs `once` `runs` times and prints the median, 90 % and longest time under `what`; `prepare`,
// when given, runs untimed before each run.
void reportTimes(const char *what, int runs, const std::function<void()> &once,
                 const std::function<void()> &prepare = {});

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in kB; -1 where
// the system has none.
long residentKiB(const char *field = "VmRSS:");
