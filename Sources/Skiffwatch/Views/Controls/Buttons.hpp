#pragma once
// The panel's kinds of buttons: `IconButton` (any label on a rounded background that shows hover and the active
// state), `PillButton` (a titled pill), `SmallButton` (the platform's small bordered button), `PlainButton` (only
// its label) and `TitledButton` (a title on a rounded rectangle in palette colours).
#include <QAbstractButton>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>

#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

using Action = std::function<void()>;

// Enter or the keypad's Enter, with no other modifier, presses `button` as Space does: Qt's push buttons take Enter
// only inside a dialog, and the application's windows and popovers are none. True when the key was such an Enter.
bool pressOnEnter(QAbstractButton& button, const QKeyEvent& event);

// A flat button drawn by the views themselves; the whole rectangle takes clicks and tracks the pointer. Tab reaches
// it (a click gives it no focus), Enter and Space press it, and it draws a focus ring while the keys gave it the focus.
class FlatButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FlatButton(Action action, QWidget* parent = nullptr);
  bool hovered() const { return hover_; }
  // The tooltip, and the name a screen reader reads for the button (one drawn from a symbol has no text).
  void setHelp(const QString& help);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Paints the ring over what the kind of button drew.
  bool event(QEvent* event) override;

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
  QWidget* label() const { return label_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // For a label whose height follows its width (a wrapping text): the button may be as narrow as the label
  // allows, and is as high as the label's lines need at its width.
  void letLabelWrap();

 private:
  int heightAt(int width) const;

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
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void drawSymbol();

  std::optional<std::string> systemImage_;
  ThemeRole tint_;
};

// Any label as a button without a look of its own: only the label is drawn, the whole rectangle takes clicks. The
// label sits where `alignment` says; without one it fills the button (a wrapping text keeps its lines).
class PlainButton : public FlatButton {
  Q_OBJECT
 public:
  PlainButton(QWidget* label, Action action, QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignCenter);
  QWidget* label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  QWidget* label_;
};

// A title on a rounded rectangle in palette colours, as high as the icon buttons.
class TitledButton : public FlatButton {
  Q_OBJECT
 public:
  TitledButton(Action action, qreal radius, QWidget* parent = nullptr);
  void setLook(const QString& title, std::optional<ThemeColor> fill, ThemeColor text, qreal size);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  std::optional<ThemeColor> fill_;
  ThemeColor text_ = &Theme::fg;
};

}  // namespace murvo
