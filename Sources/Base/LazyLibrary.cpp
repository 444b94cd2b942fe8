/*
 * Loads the library once, under call_once; a failed load is not tried again.
 */
#include "Base/LazyLibrary.hpp"

#include <dlfcn.h>

namespace murvo {

void* LazyLibrary::symbol(const char* name) {
  std::call_once(opened_, [this] { handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL); });
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace murvo
