// SPDX-License-Identifier: MIT
// The version header is made from the project's version, set in one place.
#include <tav/version.h>

#include <string>

#include <gtest/gtest.h>

namespace {
TEST(Version, HeaderMatchesTheProjectsVersion) {
  EXPECT_EQ(TAV_VERSION_MAJOR, TAV_EXPECTED_MAJOR);
  EXPECT_EQ(TAV_VERSION_MINOR, TAV_EXPECTED_MINOR);
  EXPECT_EQ(TAV_VERSION_PATCH, TAV_EXPECTED_PATCH);
  EXPECT_EQ(std::string(TAV_VERSION_STRING),
            std::to_string(TAV_VERSION_MAJOR) + "." +
                std::to_string(TAV_VERSION_MINOR) + "." +
                std::to_string(TAV_VERSION_PATCH));
}
// A program asks the library it has loaded, which may be of another
// release than the headers it was built with; the number orders releases
// as their versions do.
TEST(Version, TheLoadedLibraryGivesItsNumber) {
  EXPECT_EQ(_TAV_version_number(), static_cast<unsigned>(TAV_VERSION_NUMBER));
  EXPECT_EQ(TAV_VERSION_NUMBER, TAV_EXPECTED_MAJOR * 10000 +
                                    TAV_EXPECTED_MINOR * 100 +
                                    TAV_EXPECTED_PATCH);
}
} // namespace
