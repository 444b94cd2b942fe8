#pragma once
// Small controls of the work-item views: `TextButton` (a title in a palette colour, no background),
// `RowButton` (a row of the caller's widgets whose whole rectangle is one button), `PlainField` and
// `FilledBox` (a rounded rectangle in a palette colour behind its children).
#include <QBoxLayout>
#include <QLineEdit>
#include <QWidget>

#include "Skiffwatch/Views/Controls/Buttons.hpp"

class QMenu;

namespace murvo {

// Shows a context menu at `at` (global coordinates); the menu deletes itself once closed.
void popUp(QMenu* menu, const QPoint& at);

class TextButton : public FlatButton {
  Q_OBJECT
 public:
  TextButton(const QString& title, qreal size, ThemeColor color, Action action, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColor color_;
};

// The row's children take no clicks of their own; a click anywhere in the row is the button's.
class RowButton : public FlatButton {
  Q_OBJECT
 public:
  explicit RowButton(Action action, QWidget* parent = nullptr);
  QHBoxLayout* row() const { return row_; }
  // Adds a child that the pointer passes through.
  void add(QWidget* child, int stretch = 0, Qt::Alignment alignment = {});

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  QHBoxLayout* row_;
};

// A frameless field on a clear background, its text in `fg` and its placeholder in `fg3`.
class PlainField : public QLineEdit {
  Q_OBJECT
 public:
  PlainField(const QString& placeholder, qreal size, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void clearBase();
};

class FilledBox : public QWidget {
  Q_OBJECT
 public:
  FilledBox(ThemeColor fill, qreal radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColor fill_;
  qreal radius_;
};

}  // namespace murvo
