// Measures the transcript indexing pass on synthetic trees on 1, 2, 4 ... processors (the process is
// bound to that many, and the pass starts one worker for each): a cold pass (no index file) and a warm
// pass (nothing changed), several runs of each in their own process so that the peak memory is its own; then a pass
// over one large transcript of line types that carry nothing. Prints the median, fastest and slowest wall time of the
// pass, the median CPU time of the process (user + system of all threads) and of the caller's thread alone (the part
// that does not run in parallel; on a busy machine the wall time follows the load, these less), the median peak memory
// and page faults (which hold still under load), and the load average of the machine before and after.
// A generated tree's day totals are checked against the generator's exact sums first, and the floors are measured:
// reading every transcript once and finding its lines (one thread), and parsing every line whole (on as many threads
// as the index run it is held against; its cold CPU time may be at most 1.5 times the parse's). With --peer,
// the peer's command (run by sh with HOME and CLAUDE_CONFIG_DIR at the tree) must report the same tokens per day as
// the index (its `daily --json` report), else no ratio is printed; then the helper's `index` command (a cold pass,
// the whole process) and the peer's take turns on the same processors, and their times, peak memory and ratios are
// printed with whether the ratios meet the goal (a tenth of the peer's wall and CPU time), beside the floors'. Without
// a command the peer is ccusage's native program (`daily --offline --json`), installed with npm into a temporary
// folder. With
// --trees (say 50:500,200:59,200:5900,800:2000, MiB:transcripts) only the comparison with the peer runs, on each of
// those trees in turn on the first of the --cores counts, and a table of the ratios against the goal closes the run.
//   transcript-index [--size MiB] [--files N] [--seed S] [--stream MiB] [--runs N] [--cores 1,2,4,all]
//                    [--keep] [--tree HOME] [--peer ['COMMAND']] [--trees MiB:files,...]
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "Support/DayTotals.hpp"
#include "Support/TranscriptTree.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace fs = std::filesystem;
using murvo::TranscriptIndex::update;

namespace {

// The peer's version, and the share of its time the helper's index may take.
constexpr const char* peerPackage = "ccusage@20.0.24";
constexpr double goalRatio = 0.1;
// The share of a full parse of every line that the index's CPU time may take.
constexpr double parseGoal = 1.5;
// Of every thousand lines of a generated tree, about this many are followed by a damaged copy, as a crash or a full
// disk leaves them.
constexpr int damagedPerMille = 2;

struct Sample {
  double wall = 0;
  double callerCpu = 0;  // of the thread that applies what the workers read and saves
  double cpu = 0;
  double peakMiB = 0;
  double faults = 0;  // minor and major: on a virtual machine each first touch of a page is costly
};

std::uint64_t treeBytes(const fs::path& dir, std::size_t* files) {
  std::uint64_t bytes = 0;
  *files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".jsonl") bytes += entry.file_size(), ++*files;
  return bytes;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

// Binds the calling process to the first `cores` processors it may run on.
void bindToCores(unsigned cores) {
  cpu_set_t allowed, chosen;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  CPU_ZERO(&chosen);
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<unsigned>(CPU_COUNT(&chosen)) < cores; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &chosen);
  sched_setaffinity(0, sizeof chosen, &chosen);
}

// One indexing pass in a child process on `cores` processors; its wall time (of the pass alone), CPU time
// and peak memory.
Sample runOnce(const fs::path& home, bool removeIndex, unsigned cores) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    setenv("WAYFELL_HOME", home.c_str(), 1);
    if (removeIndex) fs::remove(murvo::TranscriptIndex::url());
    bindToCores(cores);
    const auto start = std::chrono::steady_clock::now();
    update({"/home/ada/code"}, nullptr);
    rusage thread{};
    getrusage(RUSAGE_THREAD, &thread);
    const double figures[2] = {seconds(std::chrono::steady_clock::now() - start), cpuSeconds(thread)};
    if (write(pipeFds[1], figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  Sample sample;
  double figures[2] = {-1, -1};
  if (read(pipeFds[0], figures, sizeof figures) == sizeof figures)
    sample.wall = figures[0], sample.callerCpu = figures[1];
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  sample.cpu = cpuSeconds(usage);
  sample.peakMiB = usage.ru_maxrss / 1024.0;
  sample.faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Gives the median CPU time.
double measure(const char* name, const fs::path& home, bool cold, unsigned cores, int runs) {
  std::size_t files = 0;
  const double mib = static_cast<double>(treeBytes(home / ".claude" / "projects", &files)) / (1 << 20);
  if (!cold) runOnce(home, false, cores);  // the index the warm runs start from
  std::vector<double> wall, callerCpu, cpu, peak, faults;
  for (int i = 0; i < runs; ++i) {
    const Sample s = runOnce(home, cold, cores);
    wall.push_back(s.wall);
    callerCpu.push_back(s.callerCpu);
    cpu.push_back(s.cpu);
    peak.push_back(s.peakMiB);
    faults.push_back(s.faults);
  }
  const double w = median(wall);
  std::printf(
      "%-11s %2u cores %5zu files %6.1f MiB  wall %6.3f s [%.3f-%.3f] (%5.0f MiB/s)  cpu %6.3f s"
      " (caller %5.3f s)  peak %5.1f MiB  faults %6.0f\n",
      name, cores, files, mib, w, *std::min_element(wall.begin(), wall.end()),
      *std::max_element(wall.begin(), wall.end()), mib / w, median(cpu), median(callerCpu), median(peak),
      median(faults));
  std::fflush(stdout);
  return median(cpu);
}

// One run of a whole process on `cores` processors, its output thrown away: its wall and CPU time.
template <class Exec>
Sample runProcess(unsigned cores, Exec&& exec) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    bindToCores(cores);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    exec();
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Sample sample;
  sample.wall = seconds(std::chrono::steady_clock::now() - start);
  sample.cpu = cpuSeconds(usage);
  sample.peakMiB = usage.ru_maxrss / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "a run ended with status %d\n", status);
  return sample;
}

const char* verdict(double ratio) { return ratio <= goalRatio ? "met" : "not met"; }

// The medians of the pair-by-pair ratios of the helper's time to the peer's, and of the floors' to the peer's.
struct Ratios {
  double wall = 0;
  double cpu = 0;
  double readingCpu = 0;
  double parseCpu = 0;
};

// The transcripts below `projects`.
std::vector<fs::path> transcriptsBelow(const fs::path& projects) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(projects))
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  return files;
}

// Every line of the transcript `file`, read in reads of the size the index uses, handed to `line`.
template <class Line>
void forEveryLine(const fs::path& file, std::vector<char>& buffer, Line&& line) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::string pending;  // the start of a line that a read cut
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
    const char* start = buffer.data();
    const char* end = buffer.data() + n;
    for (const char* feed; (feed = static_cast<const char*>(std::memchr(start, '\n', end - start))); start = feed + 1) {
      if (pending.empty()) line(std::string_view(start, feed - start));
      else line(std::string_view(pending.append(start, feed)));
      pending.clear();
    }
    pending.append(start, end);
  }
  close(fd);
}

// The floors no index gets below, each in a process of its own, exiting it: every transcript read once and its
// lines found, on one thread; and every line parsed whole by simdjson's DOM parser, on `threads` threads that take
// the transcripts in turn, as the index's workers do.
[[noreturn]] void readEveryTranscript(const fs::path& projects) {
  std::vector<char> buffer(256 * 1024);
  std::size_t lines = 0;
  for (const fs::path& file : transcriptsBelow(projects))
    forEveryLine(file, buffer, [&](std::string_view) { ++lines; });
  _exit(lines > 0 ? 0 : 1);
}
[[noreturn]] void parseEveryLine(const fs::path& projects, unsigned threads) {
  const std::vector<fs::path> files = transcriptsBelow(projects);
  std::atomic<std::size_t> next = 0, objects = 0;
  auto parse = [&] {
    std::vector<char> buffer(256 * 1024);
    simdjson::dom::parser parser;
    for (std::size_t i; (i = next++) < files.size();)
      forEveryLine(files[i], buffer, [&](std::string_view line) {
        simdjson::dom::element root;
        if (!parser.parse(line.data(), line.size()).get(root) && root.is_object()) ++objects;
      });
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(parse);
  parse();
  for (std::thread& worker : workers) worker.join();
  _exit(objects > 0 ? 0 : 1);
}

// The CPU time of the two floors on a tree, medians of `runs`, the parse on `cores` processors and threads.
struct Floors {
  double readingCpu = 0;
  double parseCpu = 0;
};
Floors measureFloors(const fs::path& home, unsigned cores, int runs) {
  const fs::path projects = home / ".claude" / "projects";
  std::vector<double> reading, parsing;
  for (int i = 0; i < runs; ++i) {
    reading.push_back(runProcess(1, [&] { readEveryTranscript(projects); }).cpu);
    parsing.push_back(runProcess(cores, [&] { parseEveryLine(projects, cores); }).cpu);
  }
  const Floors floors{median(reading), median(parsing)};
  std::printf(
      "floors: reading every transcript, one thread, cpu %6.3f s; a full parse of every line, %u threads, cpu %6.3f"
      " s\n",
      floors.readingCpu, cores, floors.parseCpu);
  return floors;
}

// Tokens of one day over all projects, as the index and the peer both count them.
struct DayTokens {
  std::int64_t input = 0, output = 0, cacheCreate = 0, cacheRead = 0;
  bool operator==(const DayTokens&) const = default;
};
using TokensByDay = std::map<std::string, DayTokens>;

TokensByDay indexedTokens(const fs::path& home) {
  setenv("WAYFELL_HOME", home.c_str(), 1);
  fs::remove(murvo::TranscriptIndex::url());
  TokensByDay days;
  for (const auto& [day, projects] : murvo::test::indexedTotals(update({"/home/ada/code"}, nullptr)))
    for (const auto& [path, totals] : projects) {
      DayTokens& tokens = days[day];
      tokens.input += totals.input, tokens.output += totals.output;
      tokens.cacheCreate += totals.cacheCreate, tokens.cacheRead += totals.cacheRead;
    }
  fs::remove(murvo::TranscriptIndex::url());
  return days;
}

// The peer's standard output for the tree at `home`.
std::string peerOutput(const fs::path& home, const std::string& peer) {
  const fs::path file = home / "peer-output.json";
  const pid_t child = fork();
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("CLAUDE_CONFIG_DIR", (home / ".claude").c_str(), 1);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    execl("/bin/sh", "sh", "-c", peer.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  return text;
}

// The day totals in the peer's report (`daily --json`); nothing when it gave none.
TokensByDay peerTokens(const std::string& output) {
  TokensByDay days;
  const auto report = nlohmann::json::parse(output, nullptr, false);
  if (!report.is_object() || !report.contains("daily") || !report["daily"].is_array()) return days;
  for (const auto& day : report["daily"]) {
    // ccusage 20 names the day "period"; earlier versions "date".
    const char* key = day.is_object() && day.contains("period") ? "period" : "date";
    if (!day.is_object() || !day.value(key, nlohmann::json()).is_string()) continue;
    days[day[key].get<std::string>()] = {
        day.value("inputTokens", std::int64_t{0}), day.value("outputTokens", std::int64_t{0}),
        day.value("cacheCreationTokens", std::int64_t{0}), day.value("cacheReadTokens", std::int64_t{0})};
  }
  return days;
}

// Whether the index and the peer count the same tokens on every day of the tree: times of programs that compute
// different answers are not compared. Says where they differ.
bool peerAgrees(const fs::path& home, const std::string& peer) {
  const TokensByDay ours = indexedTokens(home);
  const TokensByDay theirs = peerTokens(peerOutput(home, peer));
  if (theirs.empty()) {
    std::printf("the peer reported no day totals: no ratio\n");
    return false;
  }
  std::vector<std::string> differ;
  for (const auto& [day, tokens] : ours)
    if (!theirs.count(day) || theirs.at(day) != tokens) differ.push_back(day);
  for (const auto& [day, tokens] : theirs)
    if (!ours.count(day)) differ.push_back(day);
  if (differ.empty()) {
    std::printf("the peer's day totals agree with the index's on all %zu days\n", ours.size());
    return true;
  }
  const DayTokens a = ours.count(differ.front()) ? ours.at(differ.front()) : DayTokens{};
  const DayTokens b = theirs.count(differ.front()) ? theirs.at(differ.front()) : DayTokens{};
  std::printf(
      "the peer's day totals differ from the index's on %zu of %zu days, the first %s (input, output, cache creation,"
      " cache read: index %lld %lld %lld %lld, peer %lld %lld %lld %lld): no ratio\n",
      differ.size(), std::max(ours.size(), theirs.size()), differ.front().c_str(), static_cast<long long>(a.input),
      static_cast<long long>(a.output), static_cast<long long>(a.cacheCreate), static_cast<long long>(a.cacheRead),
      static_cast<long long>(b.input), static_cast<long long>(b.output), static_cast<long long>(b.cacheCreate),
      static_cast<long long>(b.cacheRead));
  return false;
}

// The helper's cold `index` and the peer's command in turn on the same processors, when both count the same:
// medians and the ratios, beside the floors'.
std::optional<Ratios> comparePeer(const fs::path& home, const std::string& peer, unsigned cores, int runs,
                                  const Floors& floors) {
  if (!peerAgrees(home, peer)) return std::nullopt;
  auto ours = [&] {
    setenv("WAYFELL_HOME", home.c_str(), 1);
    fs::remove(murvo::TranscriptIndex::url());
    execl(MURVO_BINARY, "murvo", "index", nullptr);
  };
  auto theirs = [&] {
    setenv("HOME", home.c_str(), 1);
    setenv("CLAUDE_CONFIG_DIR", (home / ".claude").c_str(), 1);
    execl("/bin/sh", "sh", "-c", peer.c_str(), nullptr);
  };
  runProcess(cores, ours);
  runProcess(cores, theirs);
  std::vector<double> oursWall, theirsWall, oursCpu, theirsCpu, oursPeak, theirsPeak, wallRatios, cpuRatios;
  for (int i = 0; i < runs; ++i) {
    const Sample a = runProcess(cores, ours);
    const Sample b = runProcess(cores, theirs);
    oursWall.push_back(a.wall), oursCpu.push_back(a.cpu), oursPeak.push_back(a.peakMiB);
    theirsWall.push_back(b.wall), theirsCpu.push_back(b.cpu), theirsPeak.push_back(b.peakMiB);
    wallRatios.push_back(a.wall / b.wall);
    cpuRatios.push_back(a.cpu / b.cpu);
  }
  const double wall = median(wallRatios), cpu = median(cpuRatios), peerCpu = median(theirsCpu);
  std::printf(
      "cold index %2u cores, whole processes in turn, medians: murvo index wall %6.3f s cpu %6.3f s peak %5.1f MiB;"
      " peer wall %6.3f s cpu %6.3f s peak %5.1f MiB\n"
      "  ratio pair by pair, wall %.3f [%.3f-%.3f] (goal at most %.1f: %s), cpu %.3f [%.3f-%.3f] (goal at most %.1f:"
      " %s)\n",
      cores, median(oursWall), median(oursCpu), median(oursPeak), median(theirsWall), peerCpu, median(theirsPeak), wall,
      *std::min_element(wallRatios.begin(), wallRatios.end()), *std::max_element(wallRatios.begin(), wallRatios.end()),
      goalRatio, verdict(wall), cpu, *std::min_element(cpuRatios.begin(), cpuRatios.end()),
      *std::max_element(cpuRatios.begin(), cpuRatios.end()), goalRatio, verdict(cpu));
  std::printf("  floors to the peer's cpu: reading alone %.3f, a full parse %.3f\n", floors.readingCpu / peerCpu,
              floors.parseCpu / peerCpu);
  std::fflush(stdout);
  return Ratios{wall, cpu, floors.readingCpu / peerCpu, floors.parseCpu / peerCpu};
}

// ccusage's native program, installed with npm into `folder`: the command that runs it as the peer.
std::string installNativePeer(const fs::path& folder) {
  const std::string install =
      "npm install --prefix '" + folder.string() + "' --no-audit --no-fund --loglevel=error " + peerPackage + " >&2";
  if (std::system(install.c_str()) != 0) throw std::runtime_error(std::string("npm could not install ") + peerPackage);
  const fs::path program = folder / "node_modules" / "@ccusage" / "ccusage-linux-x64" / "bin" / "ccusage";
  // The package leaves its program without the execute bit; its launcher script sets it when it first runs.
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  std::printf("peer: %s, native program %s\n", peerPackage, program.c_str());
  return "'" + program.string() + "' daily --offline --json";
}

// Indexes the tree once and compares its day totals with what the generator wrote; true when they are equal.
bool checkDayTotals(const fs::path& home, const murvo::test::TranscriptWriter& writer) {
  setenv("WAYFELL_HOME", home.c_str(), 1);
  fs::remove(murvo::TranscriptIndex::url());
  const auto indexed = murvo::test::indexedTotals(update({"/home/ada/code"}, nullptr));
  const auto differ = murvo::test::daysThatDiffer(indexed, murvo::test::writtenTotals(writer.counted()));
  std::printf("day totals: %zu of %zu days differ from the generator's sums%s%s\n", differ.size(), indexed.size(),
              differ.empty() ? "" : ", the first ", differ.empty() ? "" : differ.front().c_str());
  fs::remove(murvo::TranscriptIndex::url());
  return differ.empty();
}

fs::path temporaryHome() {
  std::string pattern = (fs::temp_directory_path() / "murvo-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A tree to compare on, "MiB:files".
struct TreeShape {
  std::uint64_t mib = 0;
  int files = 0;
};

std::vector<TreeShape> treeShapes(const std::string& list) {
  std::vector<TreeShape> shapes;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) throw std::invalid_argument("a tree is MiB:files, not " + item);
    shapes.push_back({std::stoull(item.substr(0, colon)), std::stoi(item.substr(colon + 1))});
  }
  return shapes;
}

// Each tree generated and checked in turn, then the helper and the peer compared on it; a closing table of the
// ratios against the goal. False when a tree's day totals differ from the generator's sums.
bool compareOnTrees(const std::vector<TreeShape>& shapes, std::uint64_t seed, const std::string& peer, unsigned cores,
                    int runs) {
  struct Row {
    TreeShape shape;
    std::optional<Ratios> ratios;
  };
  std::vector<Row> rows;
  bool totalsEqual = true;
  for (const TreeShape& shape : shapes) {
    const fs::path tree = temporaryHome();
    murvo::test::TranscriptWriter writer(seed, damagedPerMille);
    writer.writeSubagents();
    writer.writeTree(tree / ".claude" / "projects", shape.mib << 20, shape.files);
    std::printf("tree of %llu MiB in %d transcripts (seed %llu)\n", static_cast<unsigned long long>(shape.mib),
                shape.files, static_cast<unsigned long long>(seed));
    totalsEqual = checkDayTotals(tree, writer) && totalsEqual;
    const Floors floors = measureFloors(tree, cores, runs);
    rows.push_back({shape, comparePeer(tree, peer, cores, runs, floors)});
    fs::remove_all(tree);
  }
  std::printf(
      "cold index against the peer on %u cores, goal at most %.1f of its wall and cpu time"
      " (the floors: the cpu share of the peer's that reading the files, or parsing every line whole, takes):\n",
      cores, goalRatio);
  for (const Row& row : rows) {
    std::printf("  %5llu MiB %5d files: ", static_cast<unsigned long long>(row.shape.mib), row.shape.files);
    if (!row.ratios) std::printf("no ratio: the peer did not report the same tokens\n");
    else
      std::printf("wall %.3f (%s), cpu %.3f (%s); reading alone %.3f, a full parse %.3f\n", row.ratios->wall,
                  verdict(row.ratios->wall), row.ratios->cpu, verdict(row.ratios->cpu), row.ratios->readingCpu,
                  row.ratios->parseCpu);
  }
  return totalsEqual;
}

std::vector<unsigned> coreCounts(const std::string& list) {
  std::vector<unsigned> counts;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    counts.push_back(item == "all" ? murvo::TranscriptIndex::defaultWorkers() : std::stoul(item));
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t sizeMiB = 500, streamMiB = 700, seed = 1;
  int files = 2000, runs = 5;
  std::string cores = "1,2,4,all";
  bool keep = false;
  std::optional<fs::path> existing;  // a home whose tree was kept from an earlier run
  std::string trees;                 // trees to compare with the peer on, one after the other
  std::string peer;
  bool nativePeer = false;  // the peer is ccusage's native program
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&] { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 10) : 0; };
    if (arg == "--size") sizeMiB = next();
    else if (arg == "--files") files = static_cast<int>(next());
    else if (arg == "--seed") seed = next();
    else if (arg == "--stream") streamMiB = next();
    else if (arg == "--runs") runs = std::max(1, static_cast<int>(next()));
    else if (arg == "--cores" && i + 1 < argc) cores = argv[++i];
    else if (arg == "--keep") keep = true;
    else if (arg == "--tree" && i + 1 < argc) existing = argv[++i];
    else if (arg == "--trees" && i + 1 < argc) trees = argv[++i];
    else if (arg == "--peer" && i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) peer = argv[++i];
    else if (arg == "--peer") nativePeer = true;
    else {
      std::fprintf(stderr,
                   "usage: transcript-index [--size MiB] [--files N] [--seed S] [--stream MiB] [--runs N] "
                   "[--cores 1,2,4,all] [--keep] [--tree HOME] [--peer ['COMMAND']] [--trees MiB:files,...]\n");
      return 2;
    }
  }

  // The trees are compared with the peer, ccusage's native program unless a command was given.
  std::optional<fs::path> peerFolder;
  if (nativePeer || (!trees.empty() && peer.empty())) {
    peerFolder = temporaryHome();
    peer = installNativePeer(*peerFolder);
  }
  if (!trees.empty()) {
    std::printf("load average (1 / 5 min) before: %s; %d runs each, medians\n", loadAverage().c_str(), runs);
    const bool totalsEqual = compareOnTrees(treeShapes(trees), seed, peer, coreCounts(cores).front(), runs);
    std::printf("load average (1 / 5 min) after: %s\n", loadAverage().c_str());
    if (peerFolder) fs::remove_all(*peerFolder);
    return totalsEqual ? 0 : 1;
  }

  // A temporary home only when none was given: value_or would make one in any case.
  const fs::path tree = existing ? *existing : temporaryHome();
  bool totalsEqual = true;
  if (!existing) {
    const auto start = std::chrono::steady_clock::now();
    murvo::test::TranscriptWriter writer(seed, damagedPerMille);
    writer.writeSubagents();
    writer.writeTree(tree / ".claude" / "projects", sizeMiB << 20, files);
    std::printf("generated %llu MiB in %d transcripts (seed %llu) in %.1f s\n",
                static_cast<unsigned long long>(sizeMiB), files, static_cast<unsigned long long>(seed),
                seconds(std::chrono::steady_clock::now() - start));
    totalsEqual = checkDayTotals(tree, writer);
  }
  std::printf("load average (1 / 5 min) before: %s; %d runs each, medians\n", loadAverage().c_str(), runs);
  for (unsigned count : coreCounts(cores)) {
    const Floors floors = measureFloors(tree, count, runs);
    const double cold = measure("cold", tree, true, count, runs);
    std::printf("  cold cpu to a full parse of every line: %.2f (goal at most %.1f: %s)\n", cold / floors.parseCpu,
                parseGoal, cold / floors.parseCpu <= parseGoal ? "met" : "not met");
    measure("warm", tree, false, count, runs);
    if (!peer.empty()) comparePeer(tree, peer, count, runs, floors);
  }

  if (streamMiB > 0) {
    const fs::path stream = temporaryHome();
    murvo::test::TranscriptWriter(seed).writeOtherLines(stream / ".claude" / "projects" / "-x" / "other.jsonl",
                                                        streamMiB << 20);
    measure("other lines", stream, true, 1, runs);
    fs::remove_all(stream);
  }
  std::printf("load average (1 / 5 min) after: %s\n", loadAverage().c_str());
  if (peerFolder) fs::remove_all(*peerFolder);
  if (keep || existing) std::printf("kept %s\n", tree.c_str());
  else fs::remove_all(tree);
  return totalsEqual ? 0 : 1;
}
