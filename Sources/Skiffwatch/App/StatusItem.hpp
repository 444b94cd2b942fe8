#pragma once
// The application's icon in the desktop's tray: a lighthouse drawn by code with the number of sessions that
// need the user as a badge, a tooltip with that number and the primary usage limit, and a menu rebuilt each
// time it opens (so its language and its displays are current).
#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTranslator>

#include "WayfellCore/Usage.hpp"

namespace murvo {

class AppModel;

// " 3 · 5h 42%", " 3", " 5h 42%" or "": the count when anyone waits, the primary limit when the configuration
// shows usage, behind one space.
std::string statusTitle(int attentionCount, bool menuBarUsage, const std::optional<UsageSnapshot>& usage);
// The tooltip for a title: the application's name, then the title's parts.
QString statusToolTip(const std::string& title);
// The 18-point lighthouse in `color`, drawn at `scale` device pixels per point, with `badge` in a red dot when
// set.
QImage lighthouseImage(const QColor& color, double scale, std::optional<int> badge = std::nullopt);

// Qt names the keys of a shortcut ("Ctrl+Q") through the application's translators; this one names them in the
// interface language of the moment ("Strg+Q" in German), as the application's own texts do.
class ShortcutKeyNames : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
};

class StatusItem : public QObject {
  Q_OBJECT

 public:
  // What the menu's items do.
  struct Actions {
    std::function<void()> showAbout, checkForUpdates, sendFeedback, showOnboarding, togglePanel, showSettings, quit;
  };

  StatusItem(AppModel& model, Actions actions, QObject* parent = nullptr);
  ~StatusItem() override;

  // Recomputes the title from the model and shows it as tooltip and badge.
  void update();
  // The menu (also reachable from the panel when the desktop has no tray).
  QMenu& menu() { return menu_; }
  QString toolTip() const { return tray_.toolTip(); }

 private:
  void rebuildMenu();
  void addDisplaysMenu();
  QAction* addItem(const std::string& de, const std::string& en, const std::function<void()>& action);

  AppModel& model_;
  Actions actions_;
  ShortcutKeyNames keyNames_;
  QSystemTrayIcon tray_;
  QMenu menu_;
};

}  // namespace murvo
