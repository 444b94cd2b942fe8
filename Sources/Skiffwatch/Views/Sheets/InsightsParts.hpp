#pragma once
// Parts the calendar and usage tabs share: the one-line progress of a running transcript indexing, a capsule bar
// in a palette colour at an opacity with a minimum stub, and the click-through block that holds a project's day.
#include <QBoxLayout>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"

class QVBoxLayout;

namespace murvo {

class HistoryState;
class ElidedText;
class ProgressBar;
class TextLabel;

// A text in the system font at `size`, in `color` (the inherited text colour without one).
TextLabel* sizedText(const std::string& content, qreal size, std::optional<ThemeColor> color,
                     QFont::Weight weight = QFont::Normal);
// The same on one line, shortened where `mode` says when it does not fit.
ElidedText* elidedText(const std::string& content, qreal size, Qt::TextElideMode mode, std::optional<ThemeColor> color,
                       QFont::Weight weight = QFont::Normal);

class ShareBar;

// A ranked row: the name on one line in 130 pixels, a bar in indigo filling `fraction` of the rest (a 3-pixel stub
// at least) and the value right-aligned in `valueWidth` pixels. Its object name is `key`.
class RankedRow : public QWidget {
  Q_OBJECT
 public:
  explicit RankedRow(int valueWidth, QWidget* parent = nullptr);
  void setLook(const std::string& key, const std::string& name, double fraction, const std::string& value);

 private:
  ElidedText* title_;
  ShareBar* bar_;
  TextLabel* value_;
};
QWidget* rankedRow(const std::string& key, const std::string& name, double fraction, const std::string& value,
                   int valueWidth);

// One row per look in `layout` from its item `first` on: while the looks' keys are the ones shown before, in the
// same order, every row stays and is given its new look by `apply` (so the pointer's hover and a tooltip stay with
// it); otherwise the rows are made anew by `make`.
template <class Row, class Look>
void showKeyedRows(QBoxLayout* layout, int first, std::vector<Row*>& rows, std::vector<std::string>& keys,
                   const std::vector<Look>& looks, const std::function<std::string(const Look&)>& keyOf,
                   const std::function<Row*()>& make, const std::function<void(Row&, const Look&)>& apply) {
  std::vector<std::string> wanted;
  for (const Look& look : looks) wanted.push_back(keyOf(look));
  if (wanted != keys) {
    for (Row* row : rows) {
      row->hide();
      row->deleteLater();
    }
    rows.clear();
    for (std::size_t i = 0; i < looks.size(); ++i) {
      rows.push_back(make());
      layout->insertWidget(first + static_cast<int>(i), rows.back());
    }
    keys = std::move(wanted);
  }
  for (std::size_t i = 0; i < looks.size(); ++i) apply(*rows[i], looks[i]);
}

// Removes and deletes every item and widget of `layout`.
void clearLayout(QLayout* layout);

// A vertically scrolling column on the panel's background, with the tabs' insets (10 top, 14 leading, 12
// trailing, 48 bottom) and `spacing` between its children.
class ScrollingColumn : public QScrollArea {
  Q_OBJECT
 public:
  explicit ScrollingColumn(int spacing, QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }

 private:
  QVBoxLayout* column_;
};

// A bar and "Analyzing transcripts … 42 %" while the model indexes; hidden, taking no space, otherwise.
class IndexProgressLine : public QWidget {
  Q_OBJECT
 public:
  explicit IndexProgressLine(HistoryState& history, QWidget* parent = nullptr);
  ProgressBar* bar() const { return bar_; }
  TextLabel* text() const { return text_; }

 private:
  void refresh();

  HistoryState& history_;
  ProgressBar* bar_;
  TextLabel* text_;
};

// A capsule of `height` that fills `fraction` of its width (at least `minimum` pixels) in `color` at `opacity`,
// over a track in `fill` when `track` is set.
class ShareBar : public QWidget {
  Q_OBJECT
 public:
  ShareBar(int height, ThemeColor color, double opacity, bool track, qreal minimum = 0, QWidget* parent = nullptr);
  void setFraction(double fraction);
  void setColor(ThemeColor color);
  double fraction() const { return fraction_; }
  // The filled width at the bar's current width.
  qreal filledWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColor color_;
  double opacity_;
  bool track_;
  qreal minimum_;
  double fraction_ = 0;
};

// A column of widgets on a rounded `well` background whose whole rectangle is one button.
class BlockButton : public FlatButton {
  Q_OBJECT
 public:
  BlockButton(qreal radius, QMargins padding, int spacing, Action action, QWidget* parent = nullptr);
  // Adds a child that the pointer passes through.
  void add(QWidget* child);
  QVBoxLayout* column() const { return column_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  QVBoxLayout* column_;
};

}  // namespace murvo
