/*
 * Keeps the panel's state in memory and changes it through setters that assign the field, store it
 * where it persists, and then publish its name, so a listener that reads the value back gets the
 * new one. Drafts and held session orders change without an announcement. The toggles and the
 * `open` methods are built from these setters and call the owner's `Hands` for git state and
 * keyboard focus. Two single-shot timers end the toast and the flyout.
 */
#include "Skiffwatch/Model/PanelState.hpp"

#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto toastDuration = 4s;
constexpr auto flyoutHideDelay = 250ms;

}  // namespace

PanelState::PanelState(ModelContext& context, Hands hands, const QString& preferencesFile, Instant now)
    : context_(context), hands_(std::move(hands)), preferences_(preferencesFile) {
  // The fields are filled directly, not through the setters, so loading neither publishes anything
  // nor writes the values back.
  auto stored = preferences_.read();
  mode_ = stored.mode;
  onlyActive_ = stored.onlyActive;
  pausedOpen_ = stored.pausedOpen;
  collapsedCards_ = stored.collapsedCards;
  machineFilter_ = stored.machineFilter;
  calendarMonth_ = now;
  calendarDay_ = TranscriptIndex::dayKey(wholeSeconds(now));

  flyoutHide_.setSingleShot(true);
  QObject::connect(&flyoutHide_, &QTimer::timeout, [this] {
    // If the pointer rests on the flyout at this moment, the hide is dropped and not tried again;
    // a later `scheduleFlyoutHide` has to start it anew.
    if (!flyoutHovered) setFlyout(std::nullopt);
  });
  toastTimer_.setSingleShot(true);
  QObject::connect(&toastTimer_, &QTimer::timeout, [this] {
    toast_.reset();
    publish(ModelValue::toast);
  });
}

// The flyout is cleared and published even when the mode stays the same.
void PanelState::setMode(PanelMode mode) {
  mode_ = mode;
  preferences_.writeMode(mode);
  publish(ModelValue::mode);
  setFlyout(std::nullopt);
}

void PanelState::setSheet(Sheet sheet) {
  sheet_ = sheet;
  publish(ModelValue::sheet);
}

void PanelState::setShowAll(bool showAll) {
  showAll_ = showAll;
  publish(ModelValue::showAll);
}

void PanelState::setOnlyActive(bool onlyActive) {
  onlyActive_ = onlyActive;
  preferences_.writeOnlyActive(onlyActive);
  publish(ModelValue::onlyActive);
}

void PanelState::setPausedOpen(bool open) {
  pausedOpen_ = open;
  preferences_.writePausedOpen(open);
  publish(ModelValue::pausedOpen);
}

void PanelState::setCollapsedCards(std::set<std::string> ids) {
  collapsedCards_ = std::move(ids);
  // The member is passed because `ids` has already been moved from.
  preferences_.writeCollapsedCards(collapsedCards_);
  publish(ModelValue::collapsedCards);
}

void PanelState::setMachineFilter(std::optional<std::string> machine) {
  machineFilter_ = std::move(machine);
  preferences_.writeMachineFilter(machineFilter_);
  publish(ModelValue::machineFilter);
}

void PanelState::setExpansion(std::optional<Expansion> expansion) {
  expansion_ = std::move(expansion);
  publish(ModelValue::expansion);
}

void PanelState::setExpandedTexts(std::set<std::string> ids) {
  expandedTexts_ = std::move(ids);
  publish(ModelValue::expandedTexts);
}

void PanelState::setReplyOpen(std::optional<std::string> id) {
  // The comparison must come before the assignment. Opening the same field again keeps its draft;
  // another id or none drops it.
  if (id != replyOpen_) fieldDrafts_.erase(replyDraftKey);
  replyOpen_ = std::move(id);
  publish(ModelValue::replyOpen);
}

std::string PanelState::fieldDraft(const std::string& key) const {
  auto found = fieldDrafts_.find(key);
  return found == fieldDrafts_.end() ? std::string() : found->second.text;
}

std::optional<Instant> PanelState::fieldDraftBegun(const std::string& key) const {
  auto found = fieldDrafts_.find(key);
  if (found == fieldDrafts_.end()) return std::nullopt;
  return found->second.begun;
}

void PanelState::setFieldDraft(const std::string& key, std::string text) {
  if (text.empty()) {
    fieldDrafts_.erase(key);
    return;
  }
  // The start time is set only when the entry is new: a text begun at 10:00 and extended at 10:05
  // keeps 10:00, while one emptied and written again gets a new time.
  auto [draft, begun] = fieldDrafts_.try_emplace(key);
  if (begun) draft->second.begun = context_.now();
  draft->second.text = std::move(text);
}

std::vector<std::string> PanelState::heldSessionOrder(const std::string& card) const {
  auto found = heldSessionOrders_.find(card);
  return found == heldSessionOrders_.end() ? std::vector<std::string>() : found->second;
}

void PanelState::setHeldSessionOrder(const std::string& card, std::vector<std::string> sessionIds) {
  if (sessionIds.empty()) heldSessionOrders_.erase(card);
  else heldSessionOrders_[card] = std::move(sessionIds);
}

void PanelState::setCalendarMonth(Instant month) {
  calendarMonth_ = month;
  publish(ModelValue::calendarMonth);
}

void PanelState::setCalendarDay(std::string dayKey) {
  calendarDay_ = std::move(dayKey);
  publish(ModelValue::calendarDay);
}

void PanelState::setSearchVisible(bool visible) {
  searchVisible_ = visible;
  publish(ModelValue::searchVisible);
}

void PanelState::setSearchQuery(std::string query) {
  searchQuery_ = std::move(query);
  publish(ModelValue::searchQuery);
}

void PanelState::setFlyout(std::optional<std::string> id, std::optional<std::string> session) {
  flyout_ = std::move(id);
  // A session never remains without a flyout: closing clears both, even if a session was passed.
  flyoutSession_ = flyout_ ? std::move(session) : std::nullopt;
  publish(ModelValue::flyout);
}

void PanelState::setDockedLeft(bool left) {
  dockedLeft_ = left;
  publish(ModelValue::dockedLeft);
}

void PanelState::toggleText(const std::string& id) {
  std::set<std::string> ids = expandedTexts_;
  // `erase` returns 0 when the id was not in the set, and only then is it inserted.
  if (!ids.erase(id)) ids.insert(id);
  setExpandedTexts(std::move(ids));
}

void PanelState::toggleCollapsed(const std::string& id) {
  std::set<std::string> cards = collapsedCards_;
  if (!cards.erase(id)) cards.insert(id);
  // Going through the setter also stores the set and publishes it.
  setCollapsedCards(std::move(cards));
}

void PanelState::toggleExpansion(const std::string& id, ExpansionTab tab) {
  Expansion wanted{id, tab};
  // Both id and tab must match to close the well. With a project open on `info`, asking for
  // `files` switches the tab, and asking for `files` again closes it.
  if (expansion_ == wanted) {
    setExpansion(std::nullopt);
    return;
  }
  setExpansion(wanted);
  if (tab == ExpansionTab::files) hands_.loadFiles(id);
}

// Without a project `tab` is ignored; with a project but no tab, the open well stays as it was.
void PanelState::openWide(const std::optional<std::string>& projectId, std::optional<ExpansionTab> tab) {
  setMode(PanelMode::wide);
  setSheet(Sheet::projects);
  if (!projectId) {
    setPausedOpen(true);
    setOnlyActive(false);
    return;
  }
  if (!tab) return;
  setExpansion(Expansion{*projectId, *tab});
  if (*tab == ExpansionTab::files) hands_.loadFiles(*projectId);
}

void PanelState::openSearch() {
  // Skipped when already wide, since `setMode` would write the preference and clear the flyout for
  // nothing.
  if (mode_ == PanelMode::narrow) setMode(PanelMode::wide);
  setSheet(Sheet::projects);
  setSearchVisible(true);
  // The keyboard is requested last, after the search field has been announced as visible.
  hands_.makeKey();
}

void PanelState::showToast(std::string text) {
  toast_ = std::move(text);
  publish(ModelValue::toast);
  // Starting a running timer restarts it: a second message after 3 seconds replaces the first and
  // stays until second 7.
  toastTimer_.start(toastDuration);
}

// Each call starts the 250 ms again, so the delay counts from the latest one.
void PanelState::scheduleFlyoutHide() { flyoutHide_.start(flyoutHideDelay); }

void PanelState::cancelFlyoutHide() { flyoutHide_.stop(); }

}  // namespace murvo
