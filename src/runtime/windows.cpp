// SPDX-License-Identifier: MIT
// The name that every object built with tav's headers refers to for the C
// runtime it is compiled for (tav/export.h): this library defines the one
// of the runtime it is built for, so that a program built for the other
// does not link.
#include <tav/export.h>

extern "C" void TAV_BUILT_FOR_RUNTIME(void) {}
