#include "MurvoKit/LzfseFrames.hpp"

#include <algorithm>
#include <cstdint>

namespace murvo::LzfseFrames {

namespace {

// Block marks of the format, each four bytes followed (for a stored block) by the little-endian byte count.
constexpr std::string_view storedBlock = "bvx-";
constexpr std::string_view endOfStream = "bvx$";
// Large payloads are split so that no block count comes near the 32-bit limit.
constexpr std::size_t maxBlock = std::size_t{1} << 20;

void putCount(std::string& out, std::uint32_t count) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((count >> shift) & 0xff));
}

std::uint32_t count(std::string_view four) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(four[static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::string frame(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + (bytes.size() / maxBlock + 1) * 8 + endOfStream.size());
  for (std::size_t at = 0; at < bytes.size(); at += maxBlock) {
    std::string_view block = bytes.substr(at, maxBlock);
    out += storedBlock;
    putCount(out, static_cast<std::uint32_t>(block.size()));
    out += block;
  }
  out += endOfStream;
  return out;
}

std::optional<std::string> unframe(std::string_view stream) {
  std::string out;
  while (true) {
    if (stream.size() < 4) return std::nullopt;
    std::string_view mark = stream.substr(0, 4);
    stream.remove_prefix(4);
    if (mark == endOfStream) return stream.empty() ? std::optional<std::string>(std::move(out)) : std::nullopt;
    if (mark != storedBlock || stream.size() < 4) return std::nullopt;
    std::uint32_t size = count(stream.substr(0, 4));
    stream.remove_prefix(4);
    if (stream.size() < size) return std::nullopt;
    out.append(stream.substr(0, size));
    stream.remove_prefix(size);
  }
}

}  // namespace murvo::LzfseFrames
