/*
 * Checks that LazyLibrary finds functions in a library that loads, gives null for unknown names,
 * and lets forwarded functions fail with a fixed value.
 */
#include <gtest/gtest.h>

#include "Base/LazyLibrary.hpp"

using murvo::LazyLibrary;

namespace {
constinit LazyLibrary absentLibrary("libmurvo-absent.so.0");
}  // namespace

// A stand-in whose library is missing answers with the failure value it was given.
MURVO_LAZY_FORWARD(absentLibrary, int, murvo_absent_function, (int value), (value), -1)

TEST(LazyLibrary, FindsTheFunctionsOfALibraryThatLoads) {
  LazyLibrary libc("libc.so.6");
  auto length = libc.function<std::size_t (*)(const char*)>("strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("murvo"), 5u);
  EXPECT_EQ(libc.function<void (*)()>("murvo_no_such_function"), nullptr);
}

TEST(LazyLibrary, AMissingLibraryGivesNoFunctionsAndItsStandInsFail) {
  LazyLibrary missing("libmurvo-missing.so.0");
  // strlen is already in the process through libc, so null shows that the lookup does not fall
  // back to symbols loaded elsewhere.
  EXPECT_EQ(missing.function<std::size_t (*)(const char*)>("strlen"), nullptr);
  EXPECT_EQ(murvo_absent_function(7), -1);
}
