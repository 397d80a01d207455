// SPDX-License-Identifier: MIT
// WebAssembly rounds to nearest, always.
#ifndef TAV_SRC_ROUNDING_WASM_H
#define TAV_SRC_ROUNDING_WASM_H

namespace tav::format {

inline Rounding current_rounding() { return Rounding::kNearest; }

} // namespace tav::format

#endif // TAV_SRC_ROUNDING_WASM_H
