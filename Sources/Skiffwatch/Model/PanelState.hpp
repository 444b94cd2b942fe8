#pragma once
// What the panel shows and how: its mode and tab, filters, search, opened cards and texts, the calendar's
// month and day, the flyout and the toast. Five values persist in the user's preferences between runs.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QTimer>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "Skiffwatch/Model/PanelPreferences.hpp"

namespace murvo {

class PanelState {
 public:
  // What the panel's state needs of the model that owns it.
  struct Hands {
    // Reads the project's git state for its files well.
    std::function<void(const std::string& path)> loadFiles;
    // Gives the panel the keyboard.
    std::function<void()> makeKey;
  };

  // Reads the stored values from `preferencesFile` (empty: the application's own preferences); the calendar
  // starts on the month and day of `now`.
  PanelState(ModelContext& context, Hands hands, const QString& preferencesFile, Instant now);
  PanelState(const PanelState&) = delete;
  PanelState& operator=(const PanelState&) = delete;

  PanelMode mode() const { return mode_; }
  Sheet sheet() const { return sheet_; }
  bool showAll() const { return showAll_; }
  bool onlyActive() const { return onlyActive_; }
  bool pausedOpen() const { return pausedOpen_; }
  const std::set<std::string>& collapsedCards() const { return collapsedCards_; }
  const std::optional<std::string>& machineFilter() const { return machineFilter_; }
  const std::optional<Expansion>& expansion() const { return expansion_; }
  const std::set<std::string>& expandedTexts() const { return expandedTexts_; }
  const std::optional<std::string>& replyOpen() const { return replyOpen_; }
  // What is being written into a field that the views may make anew (the panel made anew for another language), by
  // the field's key: `replyDraftKey` for the open reply field, whose text goes when another field opens or none, and
  // "todo " or "note " with a project's path. A field made anew goes on with it until it is emptied.
  static constexpr const char* replyDraftKey = "reply";
  std::string fieldDraft(const std::string& key) const;
  // When the text kept under the key was begun (went from empty to written); none while nothing is kept.
  std::optional<Instant> fieldDraftBegun(const std::string& key) const;
  // The order a card holds its sessions in while the pointer, the keys or a reply being written hold it, by the card's
  // key: a card made anew in its place (the panel made anew for another language) goes on with it.
  std::vector<std::string> heldSessionOrder(const std::string& card) const;
  Instant calendarMonth() const { return calendarMonth_; }
  const std::string& calendarDay() const { return calendarDay_; }
  bool searchVisible() const { return searchVisible_; }
  const std::string& searchQuery() const { return searchQuery_; }
  const std::optional<std::string>& flyout() const { return flyout_; }
  // The session whose strip tile opened the flyout: the card speaks of it and acts on it.
  const std::optional<std::string>& flyoutSession() const { return flyoutSession_; }
  const std::optional<std::string>& toast() const { return toast_; }
  bool dockedLeft() const { return dockedLeft_; }
  // Where the panel's state announces what it publishes.
  ModelContext& context() const { return context_; }

  // Each publishes its value; the stored ones also write the preferences.
  void setMode(PanelMode mode);                               // stores "panelMode", clears the flyout
  void setSheet(Sheet sheet);                                 // the model starts the tab's loaders
  void setShowAll(bool showAll);                              // the model rebuilds the list at once
  void setOnlyActive(bool onlyActive);                        // stores "onlyActive"; the next rebuild applies it
  void setPausedOpen(bool open);                              // stores "pausedCollapsed"
  void setCollapsedCards(std::set<std::string> ids);          // stores "collapsedCards"
  void setMachineFilter(std::optional<std::string> machine);  // stores or removes "machineFilter"
  void setExpansion(std::optional<Expansion> expansion);
  void setExpandedTexts(std::set<std::string> ids);
  void setReplyOpen(std::optional<std::string> id);
  void setFieldDraft(const std::string& key, std::string text);  // quietly, key by key; an empty text is forgotten
  void setHeldSessionOrder(const std::string& card, std::vector<std::string> sessionIds);  // quietly; none forgets
  void setCalendarMonth(Instant month);
  void setCalendarDay(std::string dayKey);
  void setSearchVisible(bool visible);
  void setSearchQuery(std::string query);
  // A project's id (with the session of the tile that asks for it), "__paused", or none.
  void setFlyout(std::optional<std::string> id, std::optional<std::string> session = std::nullopt);
  void setDockedLeft(bool left);
  void toggleText(const std::string& id);
  void toggleCollapsed(const std::string& id);
  // Opens or closes the project's well on `tab`.
  void toggleExpansion(const std::string& id, ExpansionTab tab);

  // The wide panel on the projects tab: with the project's well open on `tab`; without a project, with the paused
  // projects open and the filter to active ones off.
  void openWide(const std::optional<std::string>& projectId, std::optional<ExpansionTab> tab);
  // The wide panel on the projects tab with the search field, and the keyboard.
  void openSearch();

  // Shows a short message for 4 seconds.
  void showToast(std::string text);
  // Hides the flyout shortly, unless the pointer rests on it by then or a tile cancels the hide.
  void scheduleFlyoutHide();
  // The pointer came back to a tile or the flyout: a pending hide does not happen.
  void cancelFlyoutHide();

  // The hovered tile and whether the pointer rests on the flyout (set by the narrow strip's views).
  Rect flyoutAnchor;
  bool flyoutHovered = false;

 private:
  void publish(ModelValue value) { context_.publish(value); }

  ModelContext& context_;
  Hands hands_;
  PanelPreferences preferences_;

  PanelMode mode_ = PanelMode::wide;
  Sheet sheet_ = Sheet::projects;
  bool showAll_ = false;
  bool onlyActive_ = false;
  bool pausedOpen_ = true;
  std::set<std::string> collapsedCards_;
  std::optional<std::string> machineFilter_;
  std::optional<Expansion> expansion_;
  std::set<std::string> expandedTexts_;
  std::optional<std::string> replyOpen_;
  struct Draft {
    std::string text;
    Instant begun;
  };
  std::map<std::string, Draft> fieldDrafts_;
  std::map<std::string, std::vector<std::string>> heldSessionOrders_;
  Instant calendarMonth_{};
  std::string calendarDay_;
  bool searchVisible_ = false;
  std::string searchQuery_;
  std::optional<std::string> flyout_;
  std::optional<std::string> flyoutSession_;
  std::optional<std::string> toast_;
  bool dockedLeft_ = false;

  QTimer flyoutHide_;
  QTimer toastTimer_;
};

}  // namespace murvo
