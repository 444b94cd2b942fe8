// Claude Code's session registry entry (~/.claude/sessions/<pid>.json) as the panel, the status line and the feed
// read it: any bytes are read without a crash; an entry that is taken gives its dates within the years 1...9999,
// waits only while its status says so, never names the permission prompt as an open question, and gives a web
// address only of the characters an address may hold.
#include <unistd.h>

#include <string>

#include "Fuzzing.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;

namespace {

using namespace std::chrono;

void requireWithinTheYears(const std::optional<Dates::Milliseconds>& date) {
  static const Dates::Milliseconds first = sys_days(year(1) / 1 / 1);
  static const Dates::Milliseconds last = sys_days(year(9999) / 12 / 31) + days(1) - milliseconds(1);
  fuzz::require(!date || (*date >= first && *date <= last), "a registry date lies within the years 1...9999");
}

void requireSoundURL(const std::optional<std::string>& url) {
  if (!url) return;
  fuzz::require(url->starts_with("https://claude.ai/code/"), "a session's web address is Claude's");
  for (char c : *url)
    fuzz::require(c > ' ' && c < 0x7f && c != '"' && c != '<' && c != '>' && c != '\\',
                  "a session's web address holds only the characters an address may hold");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::emptyHome();
  // This process runs but is no Claude Code: the registry's own test of the entry's process turns it away.
  const std::int32_t pid = ::getpid();
  fuzz::place(Paths::claudeSessions() / (std::to_string(pid) + ".json"), fuzz::text(data, size));

  (void)ClaudeSessionReader::running();
  const auto session = ClaudeSessionReader::session(pid);
  if (!session) return 0;
  requireWithinTheYears(session->statusDate());
  requireWithinTheYears(session->startDate());
  fuzz::require(!session->currentWait() || session->status == "waiting", "a session waits only in that status");
  const auto question = openQuestion(session->currentWait());
  fuzz::require(!question || (!question->empty() && !waitsForPermission(question)),
                "the permission prompt is no open question");
  requireSoundURL(session->remoteURL());
  return 0;
}
