// Writes a synthetic transcript tree: transcript-tree <home> <MiB> [files] [seed]
// The transcripts go to <home>/.claude/projects, where the index looks for them with WAYFELL_HOME=<home>.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Support/TranscriptTree.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: transcript-tree <home> <MiB> [files] [seed]\n");
    return 2;
  }
  const std::filesystem::path home = argv[1];
  const std::uint64_t mib = std::strtoull(argv[2], nullptr, 10);
  const int files = argc > 3 ? std::atoi(argv[3]) : 2000;
  const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  murvo::test::TranscriptWriter(seed).writeTree(home / ".claude" / "projects", mib << 20, files);
  return 0;
}
