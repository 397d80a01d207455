// SPDX-License-Identifier: MIT
// Which way a test on a report's path goes nearly always. The report runs
// right after a system call, with the processor's caches and predictors
// cold from the kernel: each jump and each further cache line it takes
// costs as much as many instructions. Marked so, the usual way is laid out
// as one straight run, wherever the code lands, and the rest aside.
#ifndef TAV_SRC_LIKELY_H
#define TAV_SRC_LIKELY_H

#define TAV_LIKELY(condition) __builtin_expect(!!(condition), 1)
#define TAV_UNLIKELY(condition) __builtin_expect(!!(condition), 0)

#endif // TAV_SRC_LIKELY_H
