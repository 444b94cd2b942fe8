#pragma once
// Finds web addresses, files, folders and commands named in status texts and splits a text into plain
// text, links and code spans. Results are cached per process for 30 seconds, since parsing asks the
// file system whether paths exist.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murvo {

struct TaskLink {
  enum class Kind { web, file, folder, missing, command };

  std::string label;
  std::string target;
  Kind kind = Kind::web;

  // The kind's name, "|" and the target: two links with the same kind and target are the same link.
  std::string id() const;
  // The web address (only when it parses), or a file URL of the path; none for a command.
  std::optional<std::string> url() const;

  bool operator==(const TaskLink&) const = default;
};

std::string_view toString(TaskLink::Kind kind);

struct LinkedText {
  struct Segment {
    enum class Kind { text, link, code };
    Kind kind = Kind::text;
    std::string text;  // the text of a text segment, the code of a code segment
    TaskLink link;     // the link of a link segment

    static Segment plainText(std::string text) { return {Kind::text, std::move(text), {}}; }
    static Segment linkTo(TaskLink link) { return {Kind::link, {}, std::move(link)}; }
    static Segment code(std::string code) { return {Kind::code, std::move(code), {}}; }
    bool operator==(const Segment&) const = default;
  };

  std::vector<Segment> segments;

  // The text as shown: plain text, link labels and code, concatenated.
  std::string plain() const;
  // The links in order of first appearance, each id once; a code span counts as a command link.
  std::vector<TaskLink> links() const;

  bool operator==(const LinkedText&) const = default;
};

// The process-wide store of parse results: an entry stays valid for 30 seconds; above 400 entries all
// are dropped. The lock is held only for the look-up and the store, never while computing.
class ParseCache {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::seconds lifetime{30};
  static constexpr size_t maxEntries = 400;

  LinkedText value(std::string_view text, const std::optional<std::string>& base,
                   const std::function<LinkedText()>& make, Clock::time_point now = Clock::now());

 private:
  std::mutex lock_;
  std::map<std::string, std::pair<Clock::time_point, LinkedText>, std::less<>> entries_;
};

namespace TaskLinkParser {

// The segments of a text, with relative paths resolved against `base` (the project folder).
LinkedText parse(std::string_view text, const std::optional<std::string>& base);
// The text with link and code markup reduced to what is shown; texts without "[" or a back-quote
// come back unchanged.
std::string plain(std::string_view text, const std::optional<std::string>& base);
// A short label for a web address: host without "www." and the first path component.
std::string webLabel(std::string_view address);
// Compiles the link pattern now, on a thread that has time for it: the first parse would otherwise compile it
// (and load ICU's character sets) wherever it comes.
void prepare();
// The segments of a text, computed without the cache.
LinkedText compute(std::string_view text, const std::optional<std::string>& base);
// A path with every byte that a URL path may not hold as "%XX"; "/" stays.
std::string percentEncodedPath(std::string_view path);
// The text with "%XX" escapes decoded; none when an escape is malformed or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace TaskLinkParser
}  // namespace murvo

template <>
struct std::hash<murvo::TaskLink> {
  std::size_t operator()(const murvo::TaskLink& link) const noexcept {
    return std::hash<std::string>{}(link.id() + '\x01' + link.label);
  }
};
