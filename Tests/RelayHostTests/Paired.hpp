#pragma once
// A machine and a phone paired for real through the test relay, for the relay tests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "MurvoModels/Crypto.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "RelayHost/RelayDevicePairing.hpp"
#include "RelayHost/RelayPairing.hpp"
#include "Support/TempHome.hpp"
#include "Support/TestRelay.hpp"

namespace murvo::test {

// A new phone's public key, as a phone sends it when pairing.
inline std::string phoneKey() { return RelayCrypto::b64(Crypto::X25519PrivateKey::generate().publicKey().raw()); }

// The RelayError that `action` throws; a test failure when it throws none.
inline RelayError relayErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RelayError& error) {
    return error;
  }
  ADD_FAILURE() << "no RelayError thrown";
  return RelayError::badLink();
}

// Pairs one phone with the open pairing: the phone side runs on its own thread, the machine accepts it.
inline RelayDevicePairing::Result pairPhone(RelayPairing& pairing, const std::string& name = "Pixel") {
  RelayDevicePairing::Result result;
  std::exception_ptr failure;
  std::thread phone([&] {
    try {
      result = RelayDevicePairing::pair(pairing.link(), name, "android", "2.0", [] {});
    } catch (...) {
      failure = std::current_exception();
    }
  });
  auto requests = pairing.waitForRequests();
  EXPECT_EQ(requests.size(), 1u);
  if (!requests.empty()) pairing.accept(requests.front());
  phone.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

inline MobileSnapshot sampleSnapshot(std::string macName = "Werkbank") {
  MobileSnapshot snapshot("mac-1", std::move(macName), "1.0", MobileDate::sinceReference(700000000), {true, false});
  snapshot.userName = "Jo";
  return snapshot;
}

// A temporary home, a test relay and an open pairing on it.
struct RelayFixture : ::testing::Test {
  TempHome home;
  TestRelay relay;
  std::unique_ptr<RelayPairing> pairing = RelayPairing::open(relay.url(), "Werkbank", std::nullopt);
  RelayClient client{relay.url()};
};

}  // namespace murvo::test
