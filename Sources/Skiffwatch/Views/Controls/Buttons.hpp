#pragma once
// The panel's three kinds of buttons: `IconButton` (any label on a rounded background that shows hover and
// the active state), `PillButton` (a titled pill) and `SmallButton` (the platform's small bordered button).
#include <QAbstractButton>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>

#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

using Action = std::function<void()>;

// A flat button drawn by the views themselves; the whole rectangle takes clicks and tracks the pointer.
class FlatButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FlatButton(Action action, QWidget* parent = nullptr);
  bool hovered() const { return hover_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hover_ = false;
};

// The caller's label, at least `width` wide and 24 high, on a rounded rectangle (radius 5) filled with
// `background` when given, else `fill` while active or under the pointer.
class IconButton : public FlatButton {
  Q_OBJECT
 public:
  IconButton(int width, QWidget* label, Action action, QWidget* parent = nullptr);

  void setActive(bool active);
  void setBackground(std::optional<ThemeColor> background);
  void setHelp(const QString& help) { setToolTip(help); }
  QWidget* label() const { return label_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int width_;
  QWidget* label_;
  bool active_ = false;
  std::optional<ThemeColor> background_;
};

// A title at 11.5 px, padded 8 left and right, 24 high, on a rounded rectangle (radius 5): `fill`, `fillH`
// under the pointer; subtle: no fill and a `fg3` title, `fill` under the pointer.
class PillButton : public FlatButton {
  Q_OBJECT
 public:
  PillButton(const QString& title, bool subtle, Action action, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool subtle_;
};

// The platform's bordered push button at the small control size, with an optional symbol before the title;
// a tint colours title and symbol.
class SmallButton : public QPushButton {
  Q_OBJECT
 public:
  SmallButton(const QString& title, std::optional<std::string> systemImage, std::optional<ThemeColor> tint,
              Action action, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void drawSymbol();

  std::optional<std::string> systemImage_;
  ThemeRole tint_;
};

}  // namespace murvo
