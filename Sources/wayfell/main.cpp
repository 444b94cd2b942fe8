#include <cstdio>
#include <string_view>

#include "WayfellCore/Brand.hpp"

int main(int argc, char** argv) {
  std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "version" || command == "--version") {
    std::printf("%.*s\n", static_cast<int>(murvo::Brand::version.size()), murvo::Brand::version.data());
    return 0;
  }
  std::fprintf(stderr, "usage: murvo version\n");
  return 2;
}
