// The pairing link as a QR code in the terminal.
#include "wayfell/PhoneLink/RelayPair.hpp"

#include <unistd.h>

#include <cstdlib>

#include "RelayHost/PairingQR.hpp"

namespace murvo::RelayPair {

std::string qrBlock(const std::vector<std::vector<bool>>& modules, bool colour) {
  int size = static_cast<int>(modules.size());
  int width = size + 4;
  // Coordinates outside the symbol count as light, which is what draws the frame without padding
  // the matrix.
  auto dark = [&](int x, int y) { return x >= 0 && y >= 0 && x < size && y < size && modules[y][x]; };
  std::string out;
  // Two rows per pass: a size of 21 runs top from -2 to 22, so the last line covers rows 22 and
  // 23.
  for (int top = -2; top + 2 < width; top += 2) {
    out += "  ";
    for (int x = -2; x <= size + 1; ++x) {
      bool upper = dark(x, top);
      bool lower = dark(x, top + 1);
      if (colour) {
        // Foreground paints the upper module and background the lower one.
        out += "\x1b[" + std::string(upper ? "30" : "97") + ";" + (lower ? "40" : "107") + "m▀";
      } else {
        // Ink stands for light here, so two dark modules become a blank.
        out += !upper && !lower ? "█" : !upper ? "▀" : !lower ? "▄" : " ";
      }
    }
    out += colour ? "\x1b[0m\n" : "\n";
  }
  return out;
}

void printQR(std::string_view text) {
  auto modules = PairingQR::modules(text, PairingQR::Correction::low);
  if (!modules) return;
  bool colour = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
  std::string block = qrBlock(*modules, colour);
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, block.data(), block.size());
}

}  // namespace murvo::RelayPair
