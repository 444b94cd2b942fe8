// Measures the transcript indexing pass on synthetic trees: a cold pass (no index file), a warm pass
// (nothing changed) and a pass over one large transcript of line types that carry nothing, each in its
// own process so that its peak memory is its own. Prints wall and CPU time (the CPU time is the figure
// for one core on a shared machine), MiB/s of the transcripts and peak memory.
//   transcript-index [--size MiB] [--files N] [--seed S] [--stream MiB] [--keep] [--tree HOME]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "TranscriptTree.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace fs = std::filesystem;
using murvo::TranscriptIndex::update;

namespace {

std::uint64_t treeBytes(const fs::path& dir, std::size_t* files) {
  std::uint64_t bytes = 0;
  *files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".jsonl") bytes += entry.file_size(), ++*files;
  return bytes;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs one indexing pass in a child process and prints its figures.
void measure(const char* name, const fs::path& home, bool removeIndex) {
  std::size_t files = 0;
  const std::uint64_t bytes = treeBytes(home / ".claude" / "projects", &files);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    setenv("WAYFELL_HOME", home.c_str(), 1);
    if (removeIndex) fs::remove(murvo::TranscriptIndex::url());
    const auto start = std::chrono::steady_clock::now();
    const auto index = update({"/home/ada/code"}, nullptr);
    const double wall = seconds(std::chrono::steady_clock::now() - start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mib = static_cast<double>(bytes) / (1 << 20);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    std::printf("%-28s %5zu files %7.1f MiB  wall %6.3f s (%5.0f MiB/s)  cpu %6.3f s (%5.0f MiB/s)  peak %5.1f MiB"
                "  [%zu days, %zu sessions]\n",
                name, files, mib, wall, mib / wall, cpu, mib / cpu, usage.ru_maxrss / 1024.0, index.days.size(),
                index.sessions.size());
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

fs::path temporaryHome() {
  std::string pattern = (fs::temp_directory_path() / "murvo-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t sizeMiB = 500, streamMiB = 700, seed = 1;
  int files = 2000;
  bool keep = false;
  std::optional<fs::path> existing;  // a home whose tree was kept from an earlier run
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&] { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 10) : 0; };
    if (arg == "--size") sizeMiB = next();
    else if (arg == "--files") files = static_cast<int>(next());
    else if (arg == "--seed") seed = next();
    else if (arg == "--stream") streamMiB = next();
    else if (arg == "--keep") keep = true;
    else if (arg == "--tree" && i + 1 < argc) existing = argv[++i];
    else {
      std::fprintf(stderr, "usage: transcript-index [--size MiB] [--files N] [--seed S] [--stream MiB] [--keep] [--tree HOME]\n");
      return 2;
    }
  }

  const fs::path tree = existing.value_or(temporaryHome());
  if (!existing) {
    const auto start = std::chrono::steady_clock::now();
    murvo::bench::TranscriptWriter(seed).writeTree(tree / ".claude" / "projects", sizeMiB << 20, files);
    std::printf("generated %llu MiB in %d transcripts (seed %llu) in %.1f s\n",
                static_cast<unsigned long long>(sizeMiB), files, static_cast<unsigned long long>(seed),
                seconds(std::chrono::steady_clock::now() - start));
  }
  measure("cold pass (no index file)", tree, true);
  measure("warm pass (nothing changed)", tree, false);

  if (streamMiB > 0) {
    const fs::path stream = temporaryHome();
    murvo::bench::TranscriptWriter(seed).writeOtherLines(stream / ".claude" / "projects" / "-x" / "other.jsonl",
                                                         streamMiB << 20);
    measure("one transcript, other lines", stream, true);
    fs::remove_all(stream);
  }
  if (keep || existing) std::printf("kept %s\n", tree.c_str());
  else fs::remove_all(tree);
  return 0;
}
