/*
 * Encodes the feed's messages and commands as single lines of JSON and decodes them again. A
 * record's toJSON builds an object, encode writes it compactly, and decode parses a line and hands
 * it to fromJSON, turning a failure into no value. Kinds travel as texts whose place in a table is
 * the enum's number. FeedCommandHead reads a command line separately and can give its id and kind
 * even where the full decoding gives nothing. Encoding does not sort a FeedState; sortLists has to
 * be called before.
 */
#include "WayfellCore/FeedProtocol.hpp"

#include <algorithm>
#include <array>

#include "Base/JSONInput.hpp"
#include "Base/Text.hpp"
#include "Base/Uuid.hpp"

namespace murvo {

using namespace JSONIO;

namespace {

// The index of a text is the number of its FeedMessage::Kind, in both directions, so this order
// and the enum's must change together.
constexpr std::array<std::string_view, 4> messageKinds{"hello", "state", "ping", "result"};
// Indexed by FeedCommand::Kind in the same way. FeedCommandHead::unknownKind searches this list
// too, so a command added here is known there at once.
constexpr std::array<std::string_view, 6> commandKinds{"send", "start", "kill", "murvo", "todos", "focus"};

// Turns a kind's text into the enum value with the same index: "ping" stands third in messageKinds
// and gives value 2. The comparison is exact, letter case included.
template <class E, std::size_t N>
E requireKind(const std::array<std::string_view, N>& names, const Json& json, std::string_view key) {
  auto raw = requiredField<std::string>(json, key);
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == raw) return static_cast<E>(i);
  throw DecodeError("unknown kind " + raw);
}

// One compact line; text that is not valid UTF-8 is written with U+FFFD rather than failing.
std::string compact(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Gives none both for text that is no JSON and for JSON that T::fromJSON rejects; the caller does
// not learn which. The exceptions of fromJSON stop here, so a bad line does not throw into the
// code that reads the feed.
template <class T>
std::optional<T> decodeLine(std::string_view line) {
  Json json = JSONInput::parse(line);
  if (json.is_discarded()) return std::nullopt;
  try {
    return T::fromJSON(json);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Sorts by a text key compared by the Unicode scalars of its NFC form.
template <class T, class Key>
void sortByText(std::vector<T>& items, Key key) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  // std::move only casts here: the key is read from the item while the arguments are evaluated,
  // and the item's content moves when the pair is built afterwards.
  for (T& item : items) keyed.emplace_back(Text::nfc(key(item)), std::move(item));
  // std::string compares its bytes as unsigned, which for UTF-8 is the order of the scalars. Keys
  // equal after NFC, such as "é" as one scalar and as "e" with a combining accent, keep their
  // earlier order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [k, item] : keyed) items.push_back(std::move(item));
}

// Keeps the texts of the top-level "id" and "kind" keys while the parser walks a line, until the JSON ends or
// fails. Builds no values, so a line of any size or depth costs no memory.
class HeadReader : public nlohmann::json_sax<Json> {
 public:
  explicit HeadReader(FeedCommandHead& head) : head_(head) {}
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && key_ == "id") head_.id = text;
    if (depth_ == 1 && key_ == "kind") head_.kind = text;
    return value();
  }
  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }
  // Returning false ends the walk; what the head already holds stays.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    // The key is spent with its value. In a top-level array no key is ever set, so its strings
    // match nothing.
    if (depth_ == 1) key_.clear();
    return true;
  }
  bool enter() {
    // An object or array as a top-level value uses up the key as well. The check comes before the
    // depth rises, while `depth_` still tells the level on which the value stands.
    if (depth_ == 1) key_.clear();
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  FeedCommandHead& head_;
  std::size_t depth_ = 0;
  std::string key_;  // the top-level key whose value comes next
};

}  // namespace

// False also when the line has no kind text, so this tells a command of an unlisted kind from a
// line that is broken or lacks its kind.
bool FeedCommandHead::unknownKind() const {
  return kind && std::find(commandKinds.begin(), commandKinds.end(), *kind) == commandKinds.end();
}

FeedCommandHead FeedCommandHead::read(std::string_view line) {
  FeedCommandHead head;
  HeadReader reader(head);
  // A failed parse is not reported: a line cut off after its id still gives the id. The last
  // argument turns strict mode off, so text after the JSON value is no error either.
  Json::sax_parse(line.begin(), line.end(), &reader, nlohmann::json::input_format_t::json, false);
  return head;
}

// The way back from requireKind: the enum's number picks the text.
std::string_view rawValue(FeedMessage::Kind kind) { return messageKinds[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(FeedCommand::Kind kind) { return commandKinds[static_cast<std::size_t>(kind)]; }

// ---- FeedHello ----

Json FeedHello::toJSON() const {
  Json j = Json::object();
  put(j, "protocolVersion", protocolVersion);
  put(j, "murvoVersion", murvoVersion);
  put(j, "os", os);
  put(j, "arch", arch);
  put(j, "hostName", hostName);
  put(j, "home", home);
  put(j, "userName", userName);
  put(j, "tmux", tmux);
  put(j, "claudeFound", claudeFound);
  put(j, "machineId", machineId);
  return j;
}

FeedHello FeedHello::fromJSON(const Json& json) {
  FeedHello h;
  h.protocolVersion = requiredField<int>(json, "protocolVersion");
  h.murvoVersion = requiredField<std::string>(json, "murvoVersion");
  h.os = requiredField<std::string>(json, "os");
  h.arch = requiredField<std::string>(json, "arch");
  h.hostName = requiredField<std::string>(json, "hostName");
  h.home = requiredField<std::string>(json, "home");
  h.userName = requiredField<std::string>(json, "userName");
  h.tmux = requiredField<bool>(json, "tmux");
  h.claudeFound = requiredField<bool>(json, "claudeFound");
  h.machineId = optionalField<std::string>(json, "machineId");
  return h;
}

// ---- FeedSession ----

FeedSession::FeedSession(std::int32_t pid, std::string sessionId, std::string cwd, const ProjectRef& project, bool busy,
                         std::optional<Date> statusDate, std::optional<Date> started,
                         std::optional<std::string> bridgeSessionId, std::optional<std::string> tty, bool hasStatus)
    : pid(pid),
      sessionId(std::move(sessionId)),
      cwd(std::move(cwd)),
      projectPath(project.path),
      projectName(project.name),
      busy(busy),
      statusDate(statusDate),
      started(started),
      bridgeSessionId(std::move(bridgeSessionId)),
      tty(std::move(tty)),
      hasStatus(hasStatus) {}

// Derived on each call from `bridgeSessionId`; the URL itself is not part of the JSON.
std::optional<std::string> FeedSession::remoteURL() const { return claudeRemoteURL(bridgeSessionId); }

Json FeedSession::toJSON() const {
  Json j = Json::object();
  put(j, "pid", pid);
  put(j, "sessionId", sessionId);
  put(j, "cwd", cwd);
  put(j, "projectPath", projectPath);
  put(j, "projectName", projectName);
  put(j, "busy", busy);
  put(j, "statusDate", statusDate);
  put(j, "started", started);
  put(j, "bridgeSessionId", bridgeSessionId);
  put(j, "tty", tty);
  put(j, "tmuxPane", tmuxPane);
  put(j, "tmuxSession", tmuxSession);
  put(j, "tmuxAttached", tmuxAttached);
  put(j, "hasStatus", hasStatus);
  put(j, "window", window);
  put(j, "waitingFor", waitingFor);
  return j;
}

FeedSession FeedSession::fromJSON(const Json& json) {
  FeedSession s;
  s.pid = requiredField<std::int32_t>(json, "pid");
  s.sessionId = requiredField<std::string>(json, "sessionId");
  s.cwd = requiredField<std::string>(json, "cwd");
  s.projectPath = requiredField<std::string>(json, "projectPath");
  s.projectName = requiredField<std::string>(json, "projectName");
  s.busy = requiredField<bool>(json, "busy");
  s.statusDate = optionalField<Date>(json, "statusDate");
  s.started = optionalField<Date>(json, "started");
  s.bridgeSessionId = optionalField<std::string>(json, "bridgeSessionId");
  s.tty = optionalField<std::string>(json, "tty");
  s.tmuxPane = optionalField<std::string>(json, "tmuxPane");
  s.tmuxSession = optionalField<std::string>(json, "tmuxSession");
  s.tmuxAttached = optionalField<bool>(json, "tmuxAttached");
  s.hasStatus = requiredField<bool>(json, "hasStatus");
  s.window = optionalField<std::int64_t>(json, "window");
  s.waitingFor = optionalField<std::string>(json, "waitingFor");
  return s;
}

// ---- FeedFolder ----

Json FeedFolder::toJSON() const {
  Json j = Json::object();
  put(j, "name", name);
  put(j, "path", path);
  return j;
}

FeedFolder FeedFolder::fromJSON(const Json& json) {
  return {requiredField<std::string>(json, "name"), requiredField<std::string>(json, "path")};
}

// ---- FeedState ----

void FeedState::sortLists() {
  // Gives the lists an order that does not depend on how they were gathered, so the same entries
  // encode alike as long as no two share a key. The maps are ordered by key already.
  sortByText(sessions, [](const FeedSession& s) { return s.sessionId; });
  sortByText(lives, [](const LiveRecord& r) { return r.sessionId; });
  sortByText(statuses, [](const ProjectStatus& s) { return s.projectPath; });
  sortByText(folders, [](const FeedFolder& f) { return f.path; });
  sortByText(withHistory, [](const std::string& s) { return s; });
}

Json FeedState::toJSON() const {
  Json j = Json::object();
  put(j, "sessions", sessions);
  put(j, "lives", lives);
  put(j, "statuses", statuses);
  put(j, "usage", usage);
  put(j, "folders", folders);
  put(j, "recent", recent);
  put(j, "planSteps", planSteps);
  put(j, "withHistory", withHistory);
  put(j, "inbox", inbox);
  return j;
}

// `usage` alone is optional. An empty list or map must still be sent, since a missing key throws.
FeedState FeedState::fromJSON(const Json& json) {
  FeedState s;
  s.sessions = requiredField<std::vector<FeedSession>>(json, "sessions");
  s.lives = requiredField<std::vector<LiveRecord>>(json, "lives");
  s.statuses = requiredField<std::vector<ProjectStatus>>(json, "statuses");
  s.usage = optionalField<UsageSnapshot>(json, "usage");
  s.folders = requiredField<std::vector<FeedFolder>>(json, "folders");
  s.recent = requiredField<std::map<std::string, Date>>(json, "recent");
  s.planSteps = requiredField<std::map<std::string, std::vector<std::string>>>(json, "planSteps");
  s.withHistory = requiredField<std::vector<std::string>>(json, "withHistory");
  s.inbox = requiredField<std::map<std::string, std::int64_t>>(json, "inbox");
  return s;
}

// ---- FeedResult ----

Json FeedResult::toJSON() const {
  Json j = Json::object();
  put(j, "id", id);
  put(j, "ok", ok);
  put(j, "message", message);
  return j;
}

FeedResult FeedResult::fromJSON(const Json& json) {
  return {requiredField<std::string>(json, "id"), requiredField<bool>(json, "ok"),
          requiredField<std::string>(json, "message")};
}

// ---- FeedMessage ----

FeedMessage FeedMessage::makeHello(FeedHello hello) {
  FeedMessage m;
  m.t = Kind::hello;
  m.hello = std::move(hello);
  return m;
}

FeedMessage FeedMessage::makeState(FeedState state) {
  FeedMessage m;
  m.t = Kind::state;
  m.state = std::move(state);
  return m;
}

FeedMessage FeedMessage::makeResult(FeedResult result) {
  FeedMessage m;
  m.t = Kind::result;
  m.result = std::move(result);
  return m;
}

// Rests on ping being the default of `t`; a ping carries no payload.
FeedMessage FeedMessage::ping() { return FeedMessage{}; }

Json FeedMessage::toJSON() const {
  Json j = Json::object();
  j["t"] = std::string(rawValue(t));
  put(j, "hello", hello);
  put(j, "state", state);
  put(j, "result", result);
  return j;
}

FeedMessage FeedMessage::fromJSON(const Json& json) {
  FeedMessage m;
  // `t` is required, but its payload is not checked against it: the line {"t":"state"} decodes
  // with `state` empty, so a reader has to test the payload before using it.
  m.t = requireKind<Kind>(messageKinds, json, "t");
  m.hello = optionalField<FeedHello>(json, "hello");
  m.state = optionalField<FeedState>(json, "state");
  m.result = optionalField<FeedResult>(json, "result");
  return m;
}

// Line breaks inside texts come out as \n escapes, so a message stays on one line whatever its
// texts hold.
std::string FeedMessage::encode() const { return compact(toJSON()); }
std::optional<FeedMessage> FeedMessage::decode(std::string_view line) { return decodeLine<FeedMessage>(line); }

// ---- FeedCommand ----

FeedCommand::FeedCommand(Kind kind, std::optional<std::string> session, std::optional<std::string> text,
                         std::optional<std::string> path, std::optional<std::vector<std::string>> args,
                         std::optional<bool> resume, std::optional<std::string> input,
                         std::optional<std::vector<TodoItem>> todos)
    : id(Uuid::generate()),
      kind(kind),
      session(std::move(session)),
      text(std::move(text)),
      path(std::move(path)),
      args(std::move(args)),
      resume(resume),
      input(std::move(input)),
      todos(std::move(todos)) {}

FeedCommand FeedCommand::forProcess(Kind kind, std::string sessionId, std::int32_t pid,
                                    std::optional<std::string> text) {
  FeedCommand command(kind, std::move(sessionId), std::move(text));
  command.pid = pid;
  return command;
}

Json FeedCommand::toJSON() const {
  Json j = Json::object();
  put(j, "id", id);
  j["kind"] = std::string(rawValue(kind));
  put(j, "session", session);
  put(j, "text", text);
  put(j, "path", path);
  put(j, "args", args);
  put(j, "resume", resume);
  put(j, "input", input);
  put(j, "todos", todos);
  put(j, "pid", pid);
  return j;
}

FeedCommand FeedCommand::fromJSON(const Json& json) {
  FeedCommand c;
  // The id comes from the line and is not freshly made as in the constructor that takes a kind, so
  // it stays the one the sender knows.
  c.id = requiredField<std::string>(json, "id");
  // Throws for a text outside commandKinds. decode then gives none, but FeedCommandHead::read
  // still gives the id and kind from the same line.
  c.kind = requireKind<Kind>(commandKinds, json, "kind");
  c.session = optionalField<std::string>(json, "session");
  c.text = optionalField<std::string>(json, "text");
  c.path = optionalField<std::string>(json, "path");
  c.args = optionalField<std::vector<std::string>>(json, "args");
  c.resume = optionalField<bool>(json, "resume");
  c.input = optionalField<std::string>(json, "input");
  c.todos = optionalField<std::vector<TodoItem>>(json, "todos");
  c.pid = optionalField<std::int32_t>(json, "pid");
  return c;
}

std::string FeedCommand::encode() const { return compact(toJSON()); }
std::optional<FeedCommand> FeedCommand::decode(std::string_view line) { return decodeLine<FeedCommand>(line); }

}  // namespace murvo
