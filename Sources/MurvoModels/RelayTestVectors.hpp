#pragma once
// Fixed inputs and every value the relay crypto derives from them, as one JSON text, so that a phone
// implementation can be checked against this one. Only the six packages differ from run to run (fresh nonces).
#include <string>

namespace murvo::RelayTestVectors {

// Pretty-printed with sorted keys; every member is a text.
std::string json();

}  // namespace murvo::RelayTestVectors
