// Preloaded into the helper by its tests: each name the program looks up with getenv is appended to the file that
// MURVO_GETENV_LOG names, one a line, and the lookup then goes on to glibc's getenv. What a command reads at its
// start, libraries' start-up code included, shows in that file.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

extern "C" char* getenv(const char* name) {
  using Getenv = char* (*)(const char*);
  static const auto glibcGetenv = reinterpret_cast<Getenv>(dlsym(RTLD_NEXT, "getenv"));
  if (const char* log = glibcGetenv("MURVO_GETENV_LOG")) {
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::string_view line = name;
      (void)!write(fd, line.data(), line.size());
      (void)!write(fd, "\n", 1);
      close(fd);
    }
  }
  return glibcGetenv(name);
}
