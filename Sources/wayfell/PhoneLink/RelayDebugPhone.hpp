#pragma once
// `murvo debug-phone`: a developer tool that plays the phone's side of the relay link from a terminal:
// pairs as a test phone, fetches and summarises the machine's snapshot, sends commands, registers push
// tokens, probes a relay address and prints the relay crypto's test vectors.
#include <filesystem>
#include <string>
#include <vector>

namespace murvo::RelayDebugPhone {

int main(const std::vector<std::string>& arguments);

// The test phone's credentials when "--file" names no other file: in the user's data directory, because
// it holds the phone's private key and token.
std::filesystem::path defaultStateFile();

}  // namespace murvo::RelayDebugPhone
