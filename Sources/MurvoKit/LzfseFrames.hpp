#pragma once
// The payload framing of the cloud records: an LZFSE stream whose blocks are stored uncompressed ("bvx-"), ended
// by "bvx$". Any LZFSE decoder reads what `frame` writes; `unframe` reads only such streams, not compressed blocks.
#include <optional>
#include <string>
#include <string_view>

namespace murvo::LzfseFrames {

// `bytes` as an LZFSE stream of uncompressed blocks.
std::string frame(std::string_view bytes);
// The bytes of a stream of uncompressed blocks; none for a compressed block, a cut, an unknown block or
// anything after the end mark.
std::optional<std::string> unframe(std::string_view stream);

}  // namespace murvo::LzfseFrames
