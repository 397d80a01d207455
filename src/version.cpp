// SPDX-License-Identifier: MIT
#include <tav/version.h>

// Reports the version compiled into the library, whatever headers its caller used.
unsigned _TAV_version_number(void) { return TAV_VERSION_NUMBER; }
