#pragma once
// A shared library opened at the first call of one of its functions. The helper starts for every Claude Code hook
// and status line: libraries that only a few commands need (libcurl for the relay, libqrencode for a pairing code)
// would cost every start their loading, and a server without them could not run the helper at all.
#include <mutex>

namespace murvo {

class LazyLibrary {
 public:
  constexpr explicit LazyLibrary(const char* soname) : soname_(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The library's function of that name, or null when the library cannot be loaded or lacks it.
  template <class Function>
  Function function(const char* name) {
    return reinterpret_cast<Function>(symbol(name));
  }

 private:
  void* symbol(const char* name);

  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

}  // namespace murvo

// Defines a stand-in for the library function `name` that forwards to it; it resolves the function once and returns
// `failure` when it is missing, which the callers handle as the function's own failure.
#define MURVO_LAZY_FORWARD(library, Result, name, Parameters, Arguments, failure) \
  extern "C" Result name Parameters {                                             \
    static const auto function = (library).function<Result(*) Parameters>(#name); \
    if (!function) return failure;                                                \
    return function Arguments;                                                    \
  }
