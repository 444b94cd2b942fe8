/*
 * Allocates buffers in whole 2 MiB pages and asks the kernel to back them with huge ones.
 */
#include "Base/HugePages.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace murvo {

void FreeHugeBuffer::operator()(char* buffer) const { std::free(buffer); }

HugeBuffer allocateHugeBuffer(std::size_t& size) {
  constexpr std::size_t hugePage = 2 << 20;
  // Rounds up: 3 MiB becomes 4 MiB.
  size = (size + hugePage - 1) / hugePage * hugePage;
  HugeBuffer buffer(static_cast<char*>(std::aligned_alloc(hugePage, size)));
  if (!buffer) throw std::bad_alloc();
  ::madvise(buffer.get(), size, MADV_HUGEPAGE);
  return buffer;
}

}  // namespace murvo
