#pragma once
// What the panel and the flyout show until the panel's own views exist: the model's real summary and state
// per mode, and the panel's controls (switching the mode; the application menu when the desktop has no tray).
// Nothing here is made up: every text comes from the model or says what is not built yet.
#include <QLabel>
#include <QWidget>

class QMenu;
class QToolButton;

namespace murvo {

class AppModel;

class PanelContent : public QWidget {
  Q_OBJECT

 public:
  // `menu`, when given, is offered behind a button (the desktop has no tray to show it).
  PanelContent(AppModel& model, QMenu* menu, QWidget* parent = nullptr);

 private:
  void refresh();
  QWidget* buildWide(QMenu* menu);
  QWidget* buildNarrow(QMenu* menu);
  QToolButton* modeButton(const QString& glyph);

  AppModel& model_;
  QWidget* wide_;
  QWidget* narrow_;
  QLabel* summary_ = nullptr;
  QLabel* sheet_ = nullptr;
  QLabel* projects_ = nullptr;
  QLabel* attention_ = nullptr;
};

// The flyout's content: the hovered project's name and state.
class FlyoutContent : public QLabel {
  Q_OBJECT

 public:
  explicit FlyoutContent(AppModel& model, QWidget* parent = nullptr);
  void refresh();

 private:
  AppModel& model_;
};

}  // namespace murvo
