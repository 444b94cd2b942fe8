/*
 * Encodes a text as a QR symbol and copies libqrencode's modules into rows of booleans.
 */
#include "RelayHost/PairingQR.hpp"

#include <qrencode.h>

#include <memory>
#include <string>

namespace murvo::PairingQR {

std::optional<std::vector<std::vector<bool>>> modules(std::string_view text, Correction level) {
  std::string data(text);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                        level == Correction::low ? QR_ECLEVEL_L : QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) return std::nullopt;
  int size = code->width;
  std::vector<std::vector<bool>> rows(size, std::vector<bool>(size));
  for (int y = 0; y < size; ++y) {
    // The symbol is one array, row after row; bit 0 of each byte tells dark from light, the other
    // bits are flags.
    for (int x = 0; x < size; ++x) rows[y][x] = code->data[y * size + x] & 1;
  }
  return rows;
}

}  // namespace murvo::PairingQR
