// The pairing link as a QR code in the terminal.
#include "wayfell/PhoneLink/RelayPair.hpp"

#include <qrencode.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace murvo::RelayPair {

std::optional<std::vector<std::vector<bool>>> qrModules(std::string_view text) {
  std::string data(text);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                        QR_ECLEVEL_L),
      &QRcode_free);
  if (!code) return std::nullopt;
  int size = code->width;
  std::vector<std::vector<bool>> modules(size, std::vector<bool>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) modules[y][x] = code->data[y * size + x] & 1;
  }
  return modules;
}

std::string qrBlock(const std::vector<std::vector<bool>>& modules, bool colour) {
  int size = static_cast<int>(modules.size());
  int width = size + 4;
  auto dark = [&](int x, int y) { return x >= 0 && y >= 0 && x < size && y < size && modules[y][x]; };
  std::string out;
  for (int top = -2; top + 2 < width; top += 2) {
    out += "  ";
    for (int x = -2; x <= size + 1; ++x) {
      bool upper = dark(x, top);
      bool lower = dark(x, top + 1);
      if (colour) {
        out += "\x1b[" + std::string(upper ? "30" : "97") + ";" + (lower ? "40" : "107") + "m▀";
      } else {
        out += !upper && !lower ? "█" : !upper ? "▀" : !lower ? "▄" : " ";
      }
    }
    out += colour ? "\x1b[0m\n" : "\n";
  }
  return out;
}

void printQR(std::string_view text) {
  auto modules = qrModules(text);
  if (!modules) return;
  bool colour = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
  std::string block = qrBlock(*modules, colour);
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, block.data(), block.size());
}

}  // namespace murvo::RelayPair
