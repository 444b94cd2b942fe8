#pragma once
// The pairing link as a QR symbol, drawn by libqrencode; the helper prints it, the pairing sheet paints it.
#include <optional>
#include <string_view>
#include <vector>

namespace murvo::PairingQR {

enum class Correction { low, medium };

// Rows of modules, true = dark. Nothing when the text does not fit into a QR code or libqrencode is missing.
std::optional<std::vector<std::vector<bool>>> modules(std::string_view text, Correction level);

}  // namespace murvo::PairingQR
