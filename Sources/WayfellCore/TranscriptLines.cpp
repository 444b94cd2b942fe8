/*
 * Turns transcript files into updates of the index in two stages. LineReader cuts a file into
 * lines, sorts them by a byte search in their heads and puts what matters into a ReadTranscript,
 * which owns its texts and knows nothing of the index. LineProcessor then applies those lines to
 * days, projects and sessions, and moves the transcript's offset past the complete lines. A read
 * has to start at the state's offset and be applied once, or lines are missed or counted again.
 * Pointers to the last entries found are cached between lines, and looking an entry up also
 * records it as changed.
 */
#include "WayfellCore/TranscriptLines.hpp"

#include <fcntl.h>
#include <fmt/compile.h>
#include <fmt/format.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Base/AtomicFile.hpp"
#include "Base/Dates.hpp"
#include "Base/FileDescriptor.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Saturating.hpp"

namespace murvo {

namespace {

// The shared start of the title, cost, message and user marks: classify jumps from one occurrence
// to the next and compares the full marks only there.
constexpr std::string_view typePrefix = R"("type":")";
constexpr std::int64_t secondsPerDay = 86400;

// Rounds down where C++ division rounds towards zero: -1 / 3600 is 0 with remainder -1, so 1 is
// taken off and the result is hour -1. Otherwise the hours on both sides of 1970 would both be
// hour 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Seconds between UTC and local time at `unixSeconds`.
std::int64_t localOffset(std::int64_t unixSeconds) {
  const std::chrono::sys_seconds t{std::chrono::seconds(unixSeconds)};
  const auto local = Dates::localTime(t);
  const std::chrono::year_month_day date{std::chrono::year(local.year), std::chrono::month(local.month),
                                         std::chrono::day(local.day)};
  // The local calendar fields are counted as if they were UTC, so the difference to the real time
  // is the offset. In a zone two hours ahead, time 0 reads as 02:00 on 1970-01-01, which gives
  // 7200.
  const std::int64_t localSeconds = std::chrono::sys_days(date).time_since_epoch().count() * secondsPerDay +
                                    local.hour * 3600 + local.minute * 60 + local.second;
  return localSeconds - unixSeconds;
}

// The text after `mark` up to the next double quote, anywhere in the line; no escapes are read.
std::optional<std::string_view> quotedAfter(std::string_view line, std::string_view mark) {
  const void* hit = memmem(line.data(), line.size(), mark.data(), mark.size());
  if (!hit) return std::nullopt;
  // The marks end with the value's opening quote, so this is the value's first byte. An empty
  // value gives an empty text, while a missing closing quote gives nothing.
  const std::size_t start = static_cast<const char*>(hit) - line.data() + mark.size();
  const std::size_t end = line.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return line.substr(start, end - start);
}

}  // namespace

// ---- LocalClock ----

LocalClock::Local LocalClock::at(std::int64_t unixSeconds) {
  const std::int64_t hour = floorDiv(unixSeconds, 3600);
  if (hour != hour_) {
    hour_ = hour;
    offset_ = localOffset(hour * 3600);
    // Comparing the first and last second of the hour shows whether the offset changes within it.
    // If it does, the cached offset is not used and each time in that hour is looked up by itself.
    uniform_ = offset_ == localOffset(hour * 3600 + 3599);
  }
  const std::int64_t local = unixSeconds + (uniform_ ? offset_ : localOffset(unixSeconds));
  // Rounding down keeps the minute within 0 to 1439 before 1970 too. Time 1800 at offset -3600 is
  // local -1800: day -1, and (-1800 + 86400) / 60 = 1410, which is 23:30.
  const std::int64_t day = floorDiv(local, secondsPerDay);
  return Local{day, static_cast<int>((local - day * secondsPerDay) / 60)};
}

// Day 0 gives "1970-01-01". The zero padding makes the order of the keys as text the order of the
// dates for four-digit years.
std::string LocalClock::dayKey(std::int64_t day) {
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
  return fmt::format(FMT_COMPILE("{:04}-{:02}-{:02}"), static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

// ---- LineProcessor ----

LineProcessor::LineProcessor(std::vector<std::string> roots) : roots_(std::move(roots)) {}

// Defined out of line because the header only declares LineReader before this class, and
// unique_ptr needs the complete type to delete it.
LineProcessor::~LineProcessor() = default;

std::optional<IndexTime> LineProcessor::parseDate(std::string_view text) { return Dates::parseISO8601Fractional(text); }

// The lower-case copy serves the search only: an id without a known family comes back with its
// case unchanged. If an id held two family names, the earlier one in the list would win.
std::string LineProcessor::shortModel(std::string_view model) {
  std::string lower(model);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view family : {"opus", "sonnet", "haiku", "fable"}) {
    if (lower.find(family) != std::string::npos) {
      std::string label(family);
      label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
      return label;
    }
  }
  return std::string(model);
}

LineReader& LineProcessor::reader() {
  // Made on first use, so a processor that is only handed finished reads through apply never
  // builds a parser or a read buffer.
  if (!reader_) reader_ = std::make_unique<LineReader>();
  return *reader_;
}

void LineProcessor::process(const std::filesystem::path& file, TranscriptFileState& state, TranscriptIndexData& index) {
  apply(reader().read(file, state.offset), state, index);
}

// Goes to applyLine directly, so state.offset stays where it is, while the last event and last
// message id in the state do change.
void LineProcessor::consume(std::string_view line, TranscriptFileState& state, TranscriptIndexData& index) {
  const ReadTranscript read = reader().readLine(line);
  for (const ReadLine& readLine : read.lines) applyLine(readLine, read, state, index);
}

void LineProcessor::apply(const ReadTranscript& read, TranscriptFileState& state, TranscriptIndexData& index) {
  if (!read.opened) return;
  for (const ReadLine& line : read.lines) applyLine(line, read, state, index);
  // Moved only after the lines are applied, and by complete lines only, so an unfinished last line
  // is read again from its start next time.
  state.offset += read.consumed;
}

void LineProcessor::applyLine(const ReadLine& line, const ReadTranscript& read, TranscriptFileState& state,
                              TranscriptIndexData& index) {
  switch (line.kind) {
    case ReadLine::Kind::title:
      return titleLine(line, read, index);
    case ReadLine::Kind::event:
      return eventLine(line, read, state, index);
    case ReadLine::Kind::oversizeUser:
      // No session id is read from such a line, so it marks time for its project but touches no
      // session and counts no prompt.
      activity(line.time, read.text(line.cwd), std::nullopt, state, index);
      return;
  }
}

void LineProcessor::titleLine(const ReadLine& line, const ReadTranscript& read, TranscriptIndexData& index) {
  // Reading the optional without a check relies on LineReader::titleLine, which drops title lines
  // that have no session id.
  const std::string_view id = read.text(*line.sessionId);
  // A session the index holds takes the values at once. One it does not hold yet takes them when its first event
  // creates it; a run removes no session, so the values kept for one that exists would never be looked at.
  if (SessionStat* stat = session(id, index)) {
    if (line.title) stat->title = std::string(read.text(*line.title));
    if (line.cost) stat->costUSD = *line.cost;
    return;
  }
  // Copied, since the views end with the transcript read. A later title for the same id replaces
  // an earlier one.
  if (line.title) pendingTitles_[std::string(id)] = std::string(read.text(*line.title));
  if (line.cost) pendingCosts_[std::string(id)] = *line.cost;
}

void LineProcessor::eventLine(const ReadLine& line, const ReadTranscript& read, TranscriptFileState& state,
                              TranscriptIndexData& index) {
  std::optional<std::string_view> sessionId;
  if (line.sessionId) sessionId = read.text(*line.sessionId);
  // Has to come before the counting: activity creates the session on its first event, and
  // countTokens adds to a session only if it finds one.
  const ProjectRef& ref = activity(line.time, read.text(line.cwd), sessionId, state, index);
  if (line.type == ReadLine::Type::user) {
    if (line.prompt) addSaturating(ownDayStat(line, ref, index).prompts, 1);
  } else if (line.type == ReadLine::Type::assistant) {
    countTokens(line, read, ref, state, index);
  }
}

// The statistic of the line's own day. The minute walk creates it only where a step lands: a line just
// after midnight whose walk began before it finds none yet.
ProjectDayStat& LineProcessor::ownDayStat(const ReadLine& line, const ProjectRef& project, TranscriptIndexData& index) {
  // With the last event at 23:59:50 and this line at 00:00:10, the walk steps to 23:59:50 and then
  // to 00:00:50, past the line, so the new day's entry is created by the dayStat call here.
  const auto local = clock_.at(std::chrono::floor<std::chrono::seconds>(line.time).time_since_epoch().count());
  return dayStat(local.day, project, index);
}

void LineProcessor::countTokens(const ReadLine& line, const ReadTranscript& read, const ProjectRef& project,
                                TranscriptFileState& state, TranscriptIndexData& index) {
  if (!line.usage) return;
  if (line.messageId) {
    const std::string_view messageId = read.text(*line.messageId);
    // Consecutive usage lines with one message id count once, with the first line's numbers: ids
    // A, A, B add two messages. The id lives in the transcript's state, so this also holds when
    // the repeat arrives in a later read.
    if (state.lastMessageId == messageId) return;
    // Assigned in place: the id's memory serves the transcript's next message.
    if (state.lastMessageId) state.lastMessageId->assign(messageId);
    else state.lastMessageId.emplace(messageId);
  } else {
    // A line without an id cannot be a repeat, and the next line must not be compared with an id
    // from before it.
    state.lastMessageId.reset();
  }
  std::int64_t total = 0;
  for (auto count : {line.input, line.output, line.cacheRead, line.cacheCreate}) addSaturating(total, count);
  if (total < 1) return;
  const std::string_view model = line.model ? read.text(*line.model) : "?";
  if (model == "<synthetic>") return;
  // The reference points into labelByModel_, whose elements stay in place when the map grows.
  const std::string& label = modelLabel(model);
  ProjectDayStat& stat = ownDayStat(line, project, index);
  addSaturating(stat.inputTokens, line.input);
  addSaturating(stat.outputTokens, line.output);
  addSaturating(stat.cacheRead, line.cacheRead);
  addSaturating(stat.cacheCreate, line.cacheCreate);
  // Models get the sum of all four counts: input 10, output 5, cache read 100 and cache creation
  // 20 add 135.
  addSaturating(stat.byModel[label], total);
  if (!line.sessionId) return;
  if (SessionStat* s = session(read.text(*line.sessionId), index)) {
    addSaturating(s->tokens, total);
    addSaturating(s->outputTokens, line.output);
    addSaturating(s->models[label], total);
  }
}

const std::string& LineProcessor::modelLabel(std::string_view model) {
  // TextHash lets the map be searched with the view itself; a string is built only for a model id
  // seen for the first time.
  auto it = labelByModel_.find(model);
  if (it == labelByModel_.end()) it = labelByModel_.emplace(model, shortModel(model)).first;
  return it->second;
}

const ProjectRef& LineProcessor::activity(IndexTime date, std::string_view cwd,
                                          std::optional<std::string_view> sessionId, TranscriptFileState& state,
                                          TranscriptIndexData& index) {
  using std::chrono::seconds;
  const ProjectRef& ref = project(cwd);
  IndexTime step = date;
  // Up to 600 seconds after the last event the walk starts at that event and fills the minutes
  // between. From 10:00:00 to 10:03:10 it marks minutes 600 to 603; after a gap of 601 seconds, or
  // for a line older than the last event, it marks only the line's own minute.
  if (state.lastEvent && date > *state.lastEvent && date - *state.lastEvent <= seconds(600)) step = *state.lastEvent;
  for (; step <= date; step += seconds(60)) {
    const auto local = clock_.at(std::chrono::floor<seconds>(step).time_since_epoch().count());
    ProjectDayStat& stat = dayStat(local.day, ref, index);
    stat.setMinute(local.minute);
    // A session is listed once per project and day, however many of its minutes are marked.
    if (sessionId && std::find(stat.sessions.begin(), stat.sessions.end(), *sessionId) == stat.sessions.end())
      stat.sessions.emplace_back(*sessionId);
  }
  // Only moves forward: a line out of order must not pull the start of the next gap back.
  if (!state.lastEvent || date > *state.lastEvent) state.lastEvent = date;
  if (!sessionId) return ref;
  // Lines may arrive in any order of time, so both ends of the span are widened. The session's
  // path and name stay those of the event that created it.
  if (SessionStat* s = session(*sessionId, index)) {
    s->first = std::min(s->first, date);
    s->last = std::max(s->last, date);
    return ref;
  }
  SessionStat stat;
  stat.sessionId = std::string(*sessionId);
  stat.path = ref.path;
  stat.name = ref.name;
  if (auto it = pendingTitles_.find(stat.sessionId); it != pendingTitles_.end()) stat.title = it->second;
  if (auto it = pendingCosts_.find(stat.sessionId); it != pendingCosts_.end()) stat.costUSD = it->second;
  stat.first = stat.last = date;
  // The key is a copy of its own, because stat and the id inside it are moved from in the same
  // call.
  const std::string id = stat.sessionId;
  // The entry is recorded by its address, so entries must stay in place while the index is being
  // changed.
  changes_.sessions.insert(&*index.sessions.emplace(id, std::move(stat)).first);
  return ref;
}

const ProjectRef& LineProcessor::project(std::string_view cwd) {
  // The pointer is tested first because lastCwd_ starts empty: an empty folder on the first line
  // would otherwise match with no project behind it.
  if (lastProject_ && cwd == lastCwd_) return *lastProject_;
  lastCwd_.assign(cwd);
  auto it = projectByCwd_.find(lastCwd_);
  if (it == projectByCwd_.end()) it = projectByCwd_.emplace(lastCwd_, ProjectResolver::resolve(lastCwd_, roots_)).first;
  // References to values of an unordered_map survive its growth, so this pointer, and the one
  // remember keeps, hold for the processor's life.
  lastProject_ = &it->second;
  return it->second;
}

ProjectDayStat& LineProcessor::dayStat(std::int64_t day, const ProjectRef& ref, TranscriptIndexData& index) {
  if (ProjectDayStat* stat = findDayStat(day, ref, index)) return *stat;
  auto& [key, projects] = *index.days.try_emplace(LocalClock::dayKey(day)).first;
  // The path is the key, and path and name are also the arguments for building a new statistic.
  // Folders that resolve to the same path therefore share one entry per day.
  DayEntry& entry = *projects.try_emplace(ref.path, ref.path, ref.name).first;
  remember(day, ref, index, entry, key);
  return entry.second;
}

ProjectDayStat* LineProcessor::findDayStat(std::int64_t day, const ProjectRef& ref, TranscriptIndexData& index) {
  // A hit skips remember, which is right only because a cached entry was already put into changes_
  // when it was cached. Projects are compared by address: another folder of the same project
  // misses here and is found by its path below.
  if (lastStat_ && lastIndex_ == &index && day == lastDay_ && &ref == lastStatProject_) return lastStat_;
  auto dayIt = index.days.find(LocalClock::dayKey(day));
  if (dayIt == index.days.end()) return nullptr;
  auto it = dayIt->second.find(ref.path);
  if (it == dayIt->second.end()) return nullptr;
  remember(day, ref, index, *it, dayIt->first);
  return &it->second;
}

IndexChanges LineProcessor::takeChanges() {
  // Cache hits do not touch changes_, so a pointer left here would let the next change to that
  // entry go unrecorded. The project cache can stay, as it records nothing.
  lastStat_ = nullptr;
  lastSession_ = nullptr;
  return std::exchange(changes_, IndexChanges{});
}

void LineProcessor::remember(std::int64_t day, const ProjectRef& ref, TranscriptIndexData& index, DayEntry& entry,
                             const std::string& dayKey) {
  changes_.days.emplace(&entry, &dayKey);
  // Both caches share lastIndex_. Without this, a session pointer from the previous index would
  // pass as one of the new index; session does the same for the day statistic.
  if (lastIndex_ != &index) lastSession_ = nullptr;
  lastIndex_ = &index;
  lastDay_ = day;
  lastStatProject_ = &ref;
  lastStat_ = &entry.second;
}

SessionStat* LineProcessor::session(std::string_view sessionId, TranscriptIndexData& index) {
  if (lastSession_ && lastIndex_ == &index && sessionId == lastSessionId_) return lastSession_;
  // The id is looked up as the cache's key, whose memory is kept, rather than as a new string each time.
  lastSessionId_.assign(sessionId);
  // lastSessionId_ already holds the new id, so after a failed search the old pointer would answer
  // for the wrong session.
  lastSession_ = nullptr;
  auto it = index.sessions.find(lastSessionId_);
  if (it == index.sessions.end()) return nullptr;
  if (lastIndex_ != &index) lastStat_ = nullptr;
  lastIndex_ = &index;
  changes_.sessions.insert(&*it);
  lastSession_ = &it->second;
  return lastSession_;
}

// ---- LineReader ----

LineReader::LineReader() : json_(makeTranscriptJson()) {}

LineReader::~LineReader() = default;

LineReader::LineKind LineReader::classify(std::string_view line) {
  // Only marks that lie wholly within the first 600 bytes count, at any depth of the JSON. This is
  // a cheap first choice; for title and event lines the parser has the last word.
  const std::string_view head = line.substr(0, std::min(line.size(), LineProcessor::headBytes));
  bool message = false, user = false;
  const char* at = head.data();
  const char* end = head.data() + head.size();
  while (const void* hit = memmem(at, end - at, typePrefix.data(), typePrefix.size())) {
    const std::string_view rest(static_cast<const char*>(hit), end - static_cast<const char*>(hit));
    // A title or cost mark decides at once, even after a message or user mark. The other two are
    // only noted, as a title mark may still follow.
    if (rest.starts_with(LineProcessor::markTitle) || rest.starts_with(LineProcessor::markCost)) return LineKind::title;
    message = message || rest.starts_with(LineProcessor::markMessage);
    user = user || rest.starts_with(LineProcessor::markUser);
    at = static_cast<const char*>(hit) + typePrefix.size();
  }
  if (message) return LineKind::event;
  // The size limit applies to lines with a user mark and no message mark in the head; one of
  // exactly 300000 bytes is still parsed.
  if (user) return line.size() > LineProcessor::oversizeBytes ? LineKind::oversizeUser : LineKind::event;
  return LineKind::ignored;
}

ReadTranscript LineReader::readLine(std::string_view line) {
  ReadTranscript out;
  out.opened = true;
  forgetTexts();
  readLine(line, false, out);
  return out;
}

// The references are positions in one transcript's texts; carried over, they would point at other
// text or past the end of the next one.
void LineReader::forgetTexts() { lastCwd_ = lastSessionId_ = lastMessageId_ = lastModel_ = std::nullopt; }

void LineReader::readLine(std::string_view line, bool padded, ReadTranscript& out) {
  switch (classify(line)) {
    case LineKind::ignored:
      return;
    case LineKind::title:
      return titleLine(padded ? line : paddedCopy(line), out);
    case LineKind::event:
      return eventLine(padded ? line : paddedCopy(line), out);
    case LineKind::oversizeUser:
      // Needs no padded copy, since this line never reaches the JSON parser.
      return oversizeUserLine(line, out);
  }
}

std::string_view LineReader::paddedCopy(std::string_view line) {
  scratch_.assign(line);
  scratch_.reserve(line.size() + TranscriptJson::padding);
  // Taken after reserve, which may move the text. The view holds until the next call reuses the
  // scratch string.
  return {scratch_.data(), line.size()};
}

TextRef LineReader::keep(std::string_view text, std::optional<TextRef>& last, ReadTranscript& out) {
  if (last && out.text(*last) == text) return *last;
  // A position rather than a view, because texts may move as it grows. Three lines in a row with
  // the folder "/a/b" store it once, and all refer to the same 4 bytes.
  last = TextRef{out.texts.size(), text.size()};
  out.texts.append(text);
  return *last;
}

void LineReader::titleLine(std::string_view json, ReadTranscript& out) {
  TranscriptTitle fields;
  if (!json_->readTitle(json, fields) || !fields.sessionId) return;
  ReadLine& line = out.lines.emplace_back();
  line.kind = ReadLine::Kind::title;
  line.sessionId = keep(*fields.sessionId, lastSessionId_, out);
  if (fields.title) {
    // An empty reference makes keep store the title without comparing it to an earlier one.
    std::optional<TextRef> once;
    line.title = keep(*fields.title, once, out);
  }
  line.cost = fields.cost;
}

void LineReader::eventLine(std::string_view json, ReadTranscript& out) {
  TranscriptEvent fields;
  if (!json_->readEvent(json, fields)) return;
  // Every check comes before the line is added to out, so a rejected line leaves nothing behind.
  // Lines of types other than user and assistant are kept as well: they count as activity, though
  // not as prompts or tokens.
  if (!fields.type || !fields.timestamp || !fields.cwd) return;
  const auto time = LineProcessor::parseDate(*fields.timestamp);
  if (!time) return;
  ReadLine& line = out.lines.emplace_back();
  line.time = *time;
  line.cwd = keep(*fields.cwd, lastCwd_, out);
  if (fields.sessionId) line.sessionId = keep(*fields.sessionId, lastSessionId_, out);
  if (*fields.type == "user") {
    line.type = ReadLine::Type::user;
    line.prompt = !fields.isMeta && fields.messageIsObject && fields.contentIsPrompt;
  } else if (*fields.type == "assistant") {
    line.type = ReadLine::Type::assistant;
    line.usage = fields.messageIsObject && fields.hasUsage;
    if (fields.messageId) line.messageId = keep(*fields.messageId, lastMessageId_, out);
    if (fields.model) line.model = keep(*fields.model, lastModel_, out);
    line.input = fields.input;
    line.output = fields.output;
    line.cacheRead = fields.cacheRead;
    line.cacheCreate = fields.cacheCreate;
  }
}

void LineReader::oversizeUserLine(std::string_view text, ReadTranscript& out) {
  const auto timestamp = quotedAfter(text, LineProcessor::markTimestamp);
  const auto cwd = quotedAfter(text, LineProcessor::markCwd);
  // The parser is bypassed here, so the two texts have to be checked as UTF-8 before they can
  // enter the index.
  if (!timestamp || !cwd || !Text::isValidUTF8(*timestamp) || !Text::isValidUTF8(*cwd)) return;
  const auto time = LineProcessor::parseDate(*timestamp);
  if (!time) return;
  ReadLine& line = out.lines.emplace_back();
  line.kind = ReadLine::Kind::oversizeUser;
  line.time = *time;
  line.cwd = keep(*cwd, lastCwd_, out);
}

void LineReader::reserveBuffer(std::size_t size, std::size_t keep) {
  if (size <= bufferSize_) return;
  // The first read asks for 262144 + 64 = 262208 bytes. If that chunk holds no line feed and is
  // kept, the next needs 524352, and doubling gives 524416.
  size = std::max(size, 2 * bufferSize_);
  // In huge pages: a transcript would fill hundreds of small ones. Only bytes that were read are looked at.
  HugeBuffer larger = allocateHugeBuffer(size);
  if (keep > 0) std::memcpy(larger.get(), buffer_.get(), keep);
  buffer_ = std::move(larger);
  bufferSize_ = size;
}

ReadTranscript LineReader::read(const std::filesystem::path& file, std::uint64_t offset) {
  ReadTranscript out;
  forgetTexts();
  const FileDescriptor opened{AtomicFile::openRegularFile(file)};
  if (opened.fd < 0) return out;
  out.opened = true;
  std::uint64_t position = offset;  // of the next read
  std::size_t pending = 0;          // bytes of the incomplete line at the buffer's start
  std::uint64_t skipped = 0;        // bytes of an ignored incomplete line that were not kept
  bool skipping = false;
  for (;;) {
    // Room for the unfinished line, a full chunk and the parser's padding. The padding is what
    // allows lines to be parsed in place below, without a copy. The buffer may move, so data is
    // taken afresh in each round.
    reserveBuffer(pending + LineProcessor::chunkBytes + TranscriptJson::padding, pending);
    const ssize_t n =
        ::pread(opened.fd, buffer_.get() + pending, LineProcessor::chunkBytes, static_cast<off_t>(position));
    // The end of the file and a read error both stop here; the lines found so far stay, and
    // consumed covers just the complete ones.
    if (n <= 0) break;
    position += static_cast<std::uint64_t>(n);
    char* const data = buffer_.get();
    const std::size_t end = pending + static_cast<std::size_t>(n);
    std::size_t lineStart = 0;
    // The pending bytes were searched in earlier rounds and hold no line feed, so the search
    // starts at the new ones.
    for (std::size_t searchFrom = pending;;) {
      const void* hit = std::memchr(data + searchFrom, '\n', end - searchFrom);
      if (!hit) break;
      const std::size_t lineEnd = static_cast<const char*>(hit) - data;
      if (!skipping) readLine({data + lineStart, lineEnd - lineStart}, true, out);
      // Skipped lines count too, or the offset would fall short. With 262144 bytes skipped and the
      // line feed at index 99 of the next chunk, 262144 + 100 is added.
      out.consumed += skipped + (lineEnd + 1 - lineStart);
      skipped = 0;
      skipping = false;
      lineStart = searchFrom = lineEnd + 1;
    }
    pending = end - lineStart;
    // An incomplete line that will be ignored need not be kept while it grows: only its length counts.
    if (!skipping && pending >= LineProcessor::headBytes && classify({data + lineStart, pending}) == LineKind::ignored)
      skipping = true;
    // The verdict is final: classify looks at no more than the first headBytes, so further bytes
    // cannot make the line matter. With pending at 0, the next chunk overwrites the buffer from
    // its start.
    if (skipping) {
      skipped += pending;
      pending = 0;
    } else if (lineStart > 0) {
      // The ranges may overlap, hence memmove. Overwriting the finished lines does no harm, as
      // keep has copied their texts into out.
      std::memmove(data, data + lineStart, pending);
    }
    // A regular file reads short only at its end: one more read would return nothing.
    if (static_cast<std::size_t>(n) < LineProcessor::chunkBytes) break;
  }
  // An unfinished last line is in neither lines nor consumed, so a later read from the moved
  // offset sees it whole once it is complete.
  return out;
}

}  // namespace murvo
