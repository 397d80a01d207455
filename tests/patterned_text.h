// SPDX-License-Identifier: MIT
// Long text whose bytes vary, so that a lost, repeated or reordered piece
// shows in a comparison.
#ifndef TAV_TESTS_PATTERNED_TEXT_H
#define TAV_TESTS_PATTERNED_TEXT_H

#include <cstddef>
#include <string>

inline std::string patterned_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('!' + i % 90);
  }
  return text;
}

#endif // TAV_TESTS_PATTERNED_TEXT_H
