// SPDX-License-Identifier: MIT
// The rounding mode in force, read from the processor's own control
// register, which the C library's fesetround sets: an arithmetic test of
// the mode (a sum that rounds) would raise the inexact flag, which C leaves
// to the caller, and would trap where the caller has enabled that trap.
// Each processor's file holds only the read of its register.
#ifndef TAV_SRC_ROUNDING_ROUNDING_H
#define TAV_SRC_ROUNDING_ROUNDING_H

#include "format/digits.h"

#if defined(__x86_64__) || defined(__i386__)
#include "rounding/x86.h"
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP))
#include "rounding/arm.h"
#elif defined(__s390x__)
#include "rounding/s390x.h"
#elif defined(__riscv) && defined(__riscv_flen)
#include "rounding/riscv.h"
#elif defined(__wasm__)
#include "rounding/wasm.h"
#else
#include "rounding/arithmetic.h"
#endif

#endif // TAV_SRC_ROUNDING_ROUNDING_H
