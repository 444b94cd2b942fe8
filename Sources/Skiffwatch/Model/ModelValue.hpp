#pragma once
// The names of the model's published values: each part of the model announces the one it assigned through the
// context's `changed` (ModelContext.hpp), where the views listen.

namespace murvo {

enum class ModelValue {
  items,
  allFolders,
  showAll,
  mode,
  sheet,
  onlyActive,
  pausedOpen,
  expansion,
  expandedTexts,
  replyOpen,
  inboxCounts,
  idleWindowIds,
  index,
  indexProgress,
  usageHistory,
  calendarMonth,
  calendarDay,
  collapsedCards,
  machineFilter,
  searchVisible,
  searchQuery,
  metrics,
  events,
  git,
  gitLoading,
  windows,
  lastActions,
  flyout,
  wrapUps,
  toast,
  config,
  // The interface language changed and is in force: texts built in the old one are to be made anew.
  language,
  integrationInstalled,
  screens,
  arrangeSelection,
  statusLineInstalled,
  titleControlInstalled,
  usage,
  dockedLeft,
  modelHints,
  pendingModelSwitch,
  pendingCompact,
  configSaveProblem,
  notificationServiceMissing,
  launchAtLogin,
  // No tray holds the application's menu: the panel's toolbar offers it (`AppHooks::onShowMenu`).
  menuInPanel,
};

}  // namespace murvo
