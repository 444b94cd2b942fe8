#pragma once
// `murvo pair`: pairs a phone with this machine through the relay (the link shown as a QR code in the
// terminal) and manages the paired devices, the pairing and the phone's permissions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo::RelayPair {

int main(const std::vector<std::string>& arguments);

// A text that is entirely a decimal integer with an optional "+" or "-" sign.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// A QR symbol (PairingQR::modules) framed by two light modules (three below), two modules per character cell,
// each line indented by two blanks. In colour mode every cell is an ANSI-coloured upper half block; otherwise light
// modules are drawn as ink.
std::string qrBlock(const std::vector<std::vector<bool>>& modules, bool colour);
// Draws the QR code of a text on standard output in one write: coloured when standard output is a terminal
// and NO_COLOR is not set. Prints nothing for a text that does not fit.
void printQR(std::string_view text);

}  // namespace murvo::RelayPair
