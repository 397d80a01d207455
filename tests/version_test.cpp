// SPDX-License-Identifier: MIT
// A program asks the library it has loaded, which may be of another release
// than the headers it was built with; the number orders releases as their
// versions do. A library of another release is tried in the soname test.
#include <tav/version.h>

#include <string>

#include <gtest/gtest.h>

namespace {
TEST(Version, TheLoadedLibraryIsTheHeadersRelease) {
  EXPECT_EQ(_TAV_version_number(), static_cast<unsigned>(TAV_VERSION_NUMBER))
      << "the library built with these headers gives another number";
  EXPECT_EQ(TAV_VERSION_NUMBER, TAV_VERSION_MAJOR * 10000 +
                                    TAV_VERSION_MINOR * 100 +
                                    TAV_VERSION_PATCH);
  EXPECT_EQ(std::string(TAV_VERSION_STRING),
            std::to_string(TAV_VERSION_MAJOR) + "." +
                std::to_string(TAV_VERSION_MINOR) + "." +
                std::to_string(TAV_VERSION_PATCH));
}
} // namespace
