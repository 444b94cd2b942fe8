/*
 * Carries snapshots, commands and alerts as records in three zones of a `CloudDatabase`. Saving
 * makes sure the zones exist, packs the value and stores it, making lost zones again once;
 * fetching pages through a zone's changes and unpacks the records. `zonesReady_` spares repeated
 * zone requests, and `closed_`, set by `deleteAll`, stops this client from making the zones again.
 * Callers keep the returned token as text through `encode` and `decodeToken`, and `problem` sorts
 * a caught failure into a kind they can act on.
 */
#include "MurvoKit/MurvoCloud.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "Base/Uuid.hpp"
#include "MurvoKit/LzfseFrames.hpp"

namespace murvo {

namespace {

using nlohmann::json;

const std::vector<std::string> allZones{MurvoCloud::stateZone, MurvoCloud::commandZone, MurvoCloud::alertZone};
// The wait reported for a rate limit or busy zone when the error itself names none.
constexpr double defaultRetrySeconds = 30;

// A zone is gone: not found, or (unless it is to be made again) deleted by the user; for a partial failure,
// when any of its items says so.
bool zoneMissing(const CloudError& error, bool recreate) {
  // A partial failure with the items `zoneBusy` and `zoneNotFound` counts as missing; one without
  // items does not. Callers that would make the zone again pass true, so a deletion by the user
  // reaches them as an error and is not undone. `remove` and `deleteAll` pass false, since a zone
  // that is gone already suits them.
  switch (error.code) {
    case CloudCode::partialFailure:
      return std::any_of(error.items.begin(), error.items.end(),
                         [&](const CloudError& item) { return zoneMissing(item, recreate); });
    case CloudCode::zoneNotFound:
      return true;
    case CloudCode::userDeletedZone:
      return !recreate;
    default:
      return false;
  }
}

// The database reports failures item by item in its results; without this check a refused save
// would look like a success. Later failures in the list are dropped.
template <class Results>
void throwFirstFailure(const Results& results) {
  for (const auto& result : results)
    if (result.error) throw *result.error;
}

// The payload of a snapshot or command: its JSON (dates in seconds since 1970) in an LZFSE stream.
CloudBytes pack(const json& value) { return CloudBytes{LzfseFrames::frame(value.dump())}; }

// Gives none at whichever step fails: no payload, a field of another type, a broken stream, bad
// JSON or a value `fromJSON` rejects. One unreadable record thus does not end a whole fetch.
template <class Record>
std::optional<Record> unpack(const CloudRecord& record) {
  auto field = record.fields.find("payload");
  if (field == record.fields.end()) return std::nullopt;
  const auto* bytes = std::get_if<CloudBytes>(&field->second);
  if (!bytes) return std::nullopt;
  auto text = LzfseFrames::unframe(bytes->data);
  if (!text) return std::nullopt;
  json value = json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  try {
    return Record::fromJSON(value, DateEpoch::since1970);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

CloudTime asCloudTime(const MobileDate& date) {
  // The cast cuts fractions of a millisecond: 1.2345 seconds become 1234 ms.
  return CloudTime(std::chrono::milliseconds(static_cast<std::int64_t>(date.secondsSinceUnix() * 1000)));
}

}  // namespace

MurvoCloud::MurvoCloud(std::shared_ptr<CloudDatabase> database, Clock clock)
    : database_(std::move(database)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); };
}

CloudDatabase::Account MurvoCloud::accountStatus() { return database_->accountStatus(); }

void MurvoCloud::prepare() {
  // The flag is set after all zones were saved without error, so a failed attempt is repeated by
  // the next call. `deleteAll` clears it, which is what lets a closed client reach the test below.
  if (zonesReady_) return;
  if (closed_) throw CloudError(CloudCode::zoneNotFound, "The zones are gone and this client does not make them again");
  throwFirstFailure(database_->modifyZones(allZones, {}));
  zonesReady_ = true;
}

void MurvoCloud::saveOverwriting(const CloudRecord& record) {
  throwFirstFailure(database_->modifyRecords({record}, {}));
}

// A zone that disappeared is made again once and the record saved a second time; a closed client does not.
void MurvoCloud::saveRecovering(const CloudRecord& record) {
  try {
    saveOverwriting(record);
    return;
  } catch (const CloudError& error) {
    if (!zoneMissing(error, true) || closed_) throw;
  }
  // Without this reset `prepare` would return at once and the second save would meet the same
  // missing zone. A failure of that second save goes to the caller, so there is no loop.
  zonesReady_ = false;
  prepare();
  saveOverwriting(record);
}

void MurvoCloud::save(const MobileSnapshot& snapshot) {
  prepare();
  // The record name depends on `macId` alone, so each new snapshot of "a1" goes to the same
  // record, "snapshot-a1", and they do not pile up.
  saveRecovering(
      CloudRecord{"Snapshot",
                  {stateZone, "snapshot-" + snapshot.macId},
                  {{"payload", pack(snapshot.toJSON(DateEpoch::since1970))}, {"sentAt", asCloudTime(snapshot.sentAt)}},
                  std::nullopt});
}

void MurvoCloud::send(const MobileCommand& command) {
  prepare();
  saveRecovering(CloudRecord{
      "Command", {commandZone, command.id}, {{"payload", pack(command.toJSON(DateEpoch::since1970))}}, std::nullopt});
}

void MurvoCloud::post(const MobileAlert& alert) {
  prepare();
  // The id is made once, before saving, so a second attempt in `saveRecovering` uses the same
  // record name.
  CloudRecord record{
      "Alert", {alertZone, Uuid::generate()}, {{"title", alert.title}, {"body", alert.body}}, std::nullopt};
  if (alert.project) record.fields.emplace("project", *alert.project);
  saveRecovering(record);
}

MurvoCloud::Fetched MurvoCloud::changes(const std::string& zone, std::optional<CloudToken> token,
                                        const std::optional<std::vector<std::string>>& desiredKeys,
                                        const std::function<void(const CloudRecord&)>& handler) {
  // Without a token the fetch starts from the beginning and is complete from the outset; with one
  // it becomes complete only if it has to start over.
  Fetched out{std::nullopt, !token};
  bool recovered = false;
  while (true) {
    CloudDatabase::Changes changes;
    try {
      changes = database_->zoneChanges(zone, token, desiredKeys);
    } catch (const CloudError& error) {
      // The test for `token` ends the retries: once it is reset, a second expiry is thrown.
      // Likewise `recovered` allows the zones to be made again one time per fetch.
      if (error.code == CloudCode::changeTokenExpired && token) {
        // An expired token turns the fetch into a full one.
      } else if (zoneMissing(error, true) && !recovered && !closed_) {
        zonesReady_ = false;
        prepare();
        recovered = true;
      } else {
        throw;
      }
      out.complete = true;
      // The old token belongs to a history that has expired or to a zone that was lost, so the
      // fetch begins again without it.
      token.reset();
      continue;
    }
    // Entries that are not records are passed over; the handler sees saved records alone.
    for (const auto& each : changes.records)
      if (const auto* record = std::get_if<CloudRecord>(&each)) handler(*record);
    token = changes.token;
    if (!changes.moreComing) break;
  }
  out.token = token;
  return out;
}

MurvoCloud::Commands MurvoCloud::fetchCommands(const std::optional<CloudToken>& token) {
  prepare();
  Commands out;
  // A command that does not unpack is still listed, with its id and an empty value, so the caller
  // can tell it was there and remove it. `fetchSnapshots` leaves such records out.
  out.token = changes(commandZone, token, std::nullopt, [&](const CloudRecord& record) {
                if (record.type == "Command") out.entries.push_back({record.id, unpack<MobileCommand>(record)});
              }).token;
  return out;
}

MurvoCloud::Snapshots MurvoCloud::fetchSnapshots(const std::optional<CloudToken>& token) {
  prepare();
  Snapshots out;
  Fetched fetched = changes(stateZone, token, std::nullopt, [&](const CloudRecord& record) {
    if (record.type != "Snapshot") return;
    if (auto snapshot = unpack<MobileSnapshot>(record)) out.snapshots.push_back(std::move(*snapshot));
  });
  out.token = fetched.token;
  out.complete = fetched.complete;
  return out;
}

// Items or zones that are gone already count as removed, so repeating a removal does no harm.
// There is no `prepare` here, as zones need not be made just to delete from them. An empty list
// sends no request.
void MurvoCloud::remove(const std::vector<CloudRecordID>& ids) {
  if (ids.empty()) return;
  for (const auto& result : database_->modifyRecords({}, ids)) {
    if (!result.error) continue;
    if (result.error->code == CloudCode::unknownItem || zoneMissing(*result.error, false)) continue;
    throw *result.error;
  }
}

void MurvoCloud::pruneZone(const std::string& zone, std::chrono::seconds age) {
  prepare();
  CloudTime cutOff = clock_() - age;
  std::vector<CloudRecordID> old;
  // The empty key list is enough because just the id and creation time are used. A record without
  // a creation time counts as old. With an age of one hour at 12:00, a record from 10:59 goes and
  // one from exactly 11:00 stays.
  changes(zone, std::nullopt, std::vector<std::string>{}, [&](const CloudRecord& record) {
    if (!record.created || *record.created < cutOff) old.push_back(record.id);
  });
  remove(old);
}

void MurvoCloud::pruneAlerts(std::chrono::seconds age) { pruneZone(alertZone, age); }
void MurvoCloud::pruneCommands(std::chrono::seconds age) { pruneZone(commandZone, age); }

void MurvoCloud::deleteAll() {
  // Closed before the request is sent, so even if the deletion fails, a later save cannot bring
  // the zones back through this client.
  closed_ = true;
  zonesReady_ = false;
  for (const auto& result : database_->modifyZones({}, allZones))
    if (result.error && !zoneMissing(*result.error, false)) throw *result.error;
}

void MurvoCloud::subscribeToAlerts() {
  prepare();
  // "title", "body" and "project" are the field names that `post` writes, and "Alert" is its
  // record type; they have to change together.
  CloudSubscription subscription{alertSubscriptionID, "Alert", alertZone, "title", "body", {"project"}, "default"};
  throwFirstFailure(database_->modifySubscriptions({subscription}, {}));
}

// Needs no zones and so skips `prepare`, which lets it run on a closed client too.
void MurvoCloud::unsubscribeFromAlerts() { database_->modifySubscriptions({}, {alertSubscriptionID}); }

// Expects a non-null pointer, as rethrowing a null one is undefined.
MurvoCloud::Problem MurvoCloud::problem(const std::exception_ptr& failure) {
  using Kind = Problem::Kind;
  try {
    std::rethrow_exception(failure);
  } catch (const CloudError& error) {
    switch (error.code) {
      case CloudCode::partialFailure:
        if (error.items.empty()) return {Kind::other, 0, error.what()};
        // The first item decides for the whole batch: `quotaExceeded` followed by `zoneBusy` is
        // reported as quota.
        return problem(std::make_exception_ptr(error.items.front()));
      case CloudCode::networkUnavailable:
      case CloudCode::networkFailure:
      case CloudCode::serviceUnavailable:
        return {Kind::network, 0, {}};
      case CloudCode::requestRateLimited:
      case CloudCode::zoneBusy:
        return {Kind::rateLimited, error.retryAfter.value_or(defaultRetrySeconds), {}};
      case CloudCode::notAuthenticated:
      case CloudCode::accountTemporarilyUnavailable:
        return {Kind::notSignedIn, 0, {}};
      case CloudCode::quotaExceeded:
        return {Kind::quota, 0, {}};
      case CloudCode::userDeletedZone:
        return {Kind::deletedInSettings, 0, {}};
      case CloudCode::badContainer:
      case CloudCode::missingEntitlement:
      case CloudCode::permissionFailure:
        return {Kind::notDeployed, 0, {}};
      default:
        // Codes without a case of their own are judged by their text: a message that mentions a
        // schema, in any letter case, counts as not deployed.
        if (Text::containsCaseInsensitive(error.what(), "schema")) return {Kind::notDeployed, 0, {}};
        return {Kind::other, 0, error.what()};
    }
  } catch (const std::exception& error) {
    return {Kind::other, 0, error.what()};
  } catch (...) {
  }
  // Reached when the thrown value is not a `std::exception`.
  return {Kind::other, 0, "Unknown error"};
}

std::optional<std::string> MurvoCloud::encode(const std::optional<CloudToken>& token) {
  if (!token) return std::nullopt;
  return json{{"zone", token->zone}, {"generation", token->generation}, {"change", token->change}}.dump();
}

std::optional<CloudToken> MurvoCloud::decodeToken(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  json value = json::parse(*bytes, nullptr, false);
  // Text that does not parse gives a discarded value, which is no object either, so this covers
  // both cases.
  if (!value.is_object()) return std::nullopt;
  auto zone = value.find("zone");
  auto generation = value.find("generation");
  auto change = value.find("change");
  // The change number must be a whole number without a sign: 7 is accepted, -7 and 7.5 are not. A
  // rejected token gives none, and a fetch with none starts from the beginning.
  if (zone == value.end() || !zone->is_string() || generation == value.end() || !generation->is_string() ||
      change == value.end() || !change->is_number_unsigned())
    return std::nullopt;
  return CloudToken{zone->get<std::string>(), generation->get<std::string>(), change->get<std::uint64_t>()};
}

}  // namespace murvo
