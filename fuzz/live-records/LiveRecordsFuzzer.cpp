// A session's live record (~/.murvo/live/<session>.json) as the hook, the feed and the application read it: any
// bytes are read without a crash; a record that is taken reads back as it was written, and the session's next hook
// event always leaves in the session's place a record of that session with the event's state and time, whatever
// stood there (another session's record among them).
#include <cstdio>

#include "Fuzzing.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/Hook.hpp"

using namespace murvo;

namespace {

const Date now{std::chrono::seconds(1'780'000'000)};
// The session of the seeds, records that the real helper wrote for the hook events of Claude Code's fixtures.
constexpr std::string_view session = "2df8cad5-6a25-4548-aad9-b957969ce3fc";
constexpr std::string_view promptSubmitted =
    R"({"session_id":"2df8cad5-6a25-4548-aad9-b957969ce3fc","hook_event_name":"UserPromptSubmit","cwd":"/w/app"})";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // What a hook prints for Claude Code is not looked at.
  return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::emptyHome();
  fuzz::place(LiveStore::url(session), fuzz::text(data, size));

  (void)LiveStore::loadAll();
  if (const auto record = LiveStore::load(session)) {
    const auto back = JSONIO::decode(JSONIO::encode(record->toJSON()));
    fuzz::require(back && LiveRecord::fromJSON(*back).toJSON() == record->toJSON(), "a record reads back as written");
  }

  helper::handleHookInput(promptSubmitted, now);
  const auto after = LiveStore::load(session);
  fuzz::require(after && after->sessionId == session && after->state == LiveState::working && after->updatedAt == now,
                "the session's next event leaves its record with the event's state and time");
  LiveStore::prune(7, now);
  fuzz::require(LiveStore::load(session).has_value(), "a record of now outlives the pruning");
  return 0;
}
