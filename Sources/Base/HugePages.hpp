#pragma once
// Buffers for large texts that are read once: in huge pages where the system offers them, since the first touch
// of every small page costs a fault, and a text of a few megabytes would touch hundreds of them.
#include <cstddef>
#include <memory>

namespace murvo {

struct FreeHugeBuffer {
  void operator()(char* buffer) const;
};
using HugeBuffer = std::unique_ptr<char, FreeHugeBuffer>;

// A buffer of at least `size` bytes, not initialised; `size` becomes its whole size, in huge pages.
// Throws std::bad_alloc.
HugeBuffer allocateHugeBuffer(std::size_t& size);

}  // namespace murvo
