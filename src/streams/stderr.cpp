// SPDX-License-Identifier: MIT
#include <tav/stdio.h>

#include "streams/stream.h"

// Constant-initialised, so it is ready before any constructor runs.
_TAV_FILE _TAV_stderr_ = {
    2, {{0}, {0}}, {0}, {0}, nullptr, {tav::kFirstGeneration}, {}};
