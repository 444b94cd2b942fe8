// Two glibc functions that the static libstdc++ and libgcc of the build machine call, defined here from older ones,
// so that the helper needs no glibc newer than 2.34 (Debian 12's archives would ask for 2.36). Hidden: they serve
// the helper's own code and do not replace glibc's for the libraries it loads.
#include <dlfcn.h>
#include <link.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

struct ObjectSearch {
  std::uintptr_t address;
  dl_find_object* result;
};

// Fills in the loaded object whose segments hold the address: its extent and its exception frame table.
int findObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<ObjectSearch*>(data);
  std::uintptr_t start = UINTPTR_MAX, end = 0;
  const ElfW(Phdr)* frames = nullptr;
  bool holdsAddress = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_GNU_EH_FRAME) frames = &header;
    if (header.p_type != PT_LOAD) continue;
    std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    if (search->address >= begin && search->address < begin + header.p_memsz) holdsAddress = true;
    if (begin < start) start = begin;
    if (begin + header.p_memsz > end) end = begin + header.p_memsz;
  }
  if (!holdsAddress) return 0;
  *search->result = {};
  search->result->dlfo_map_start = reinterpret_cast<void*>(start);
  search->result->dlfo_map_end = reinterpret_cast<void*>(end);
  search->result->dlfo_eh_frame = frames ? reinterpret_cast<void*>(info->dlpi_addr + frames->p_vaddr) : nullptr;
  return 1;
}

}  // namespace

// The unwinder's look-up of the code an exception passes through (glibc 2.35).
extern "C" __attribute__((visibility("hidden"))) int _dl_find_object(void* address, dl_find_object* result) {
  ObjectSearch search{reinterpret_cast<std::uintptr_t>(address), result};
  return dl_iterate_phdr(findObject, &search) ? 0 : -1;
}

// std::random_device's source (glibc 2.36); the helper takes its randomness from getrandom itself.
extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random() {
  std::uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    if (errno != EINTR) std::abort();
  }
  return value;
}
