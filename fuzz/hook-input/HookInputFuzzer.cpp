// Claude Code's hook events as the helper reads them from standard input: any bytes are applied to the live
// record and the event log of an empty home without a crash, a hang or an escaped exception.
#include <cstdio>

#include "Fuzzing.hpp"
#include "wayfell/Hook.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The context a session start prints is not looked at.
  return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  murvo::fuzz::emptyHome();
  murvo::helper::handleHookInput(murvo::fuzz::text(data, size), murvo::Date{std::chrono::seconds(1'780'000'000)});
  return 0;
}
