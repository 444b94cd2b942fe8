#pragma once
// Text in a palette colour: `TextLabel` (plain text, never rich text), `ElidedText` on one line, the section
// caption `SectionLabel` and `RelativeTime`, an age that redraws itself every 30 seconds; and `InkedPicture`, a
// picture in the palette's text colour.
#include <QImage>
#include <QLabel>

#include <chrono>
#include <functional>
#include <optional>

#include "Skiffwatch/Views/Controls/Theme.hpp"

class QTimer;

namespace murvo {

// A label whose text colour is a palette name, re-read whenever the palette in force changes. Its text is
// always shown as plain text: outside text never turns into markup.
class TextLabel : public QLabel {
  Q_OBJECT
 public:
  // No colour: the inherited text colour (`fg` inside a themed hierarchy).
  explicit TextLabel(const QString& text = {}, std::optional<ThemeColor> color = std::nullopt,
                     QWidget* parent = nullptr);

  void setColor(std::optional<ThemeColor> color) { color_.setColor(color); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  ThemeRole color_;
};

// A picture drawn by `draw` in the text colour of the palette in force, and drawn anew whenever that palette
// changes (light or dark), so that its ink always stands out from the background.
class InkedPicture : public QLabel {
  Q_OBJECT
 public:
  using Draw = std::function<QImage(const QColor& ink)>;
  explicit InkedPicture(Draw draw, QWidget* parent = nullptr);

  // The colour the picture is drawn in now.
  QColor ink() const { return ink_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void redraw();

  Draw draw_;
  QColor ink_;
};

// A TextLabel that wraps its words. Its height follows its width, and its minimum is one line of its longest
// word, so a layout of a fixed width gives it just the lines it needs.
class WrappingLabel : public TextLabel {
  Q_OBJECT
 public:
  explicit WrappingLabel(const QString& text = {}, std::optional<ThemeColor> color = std::nullopt,
                         QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
};

// A text on one line that is shortened with an ellipsis where `mode` says when it does not fit; with a smallest
// scale below 1 it first shrinks down to that share of its size.
class ElidedText : public TextLabel {
  Q_OBJECT
 public:
  ElidedText(Qt::TextElideMode mode, qreal size, std::optional<ThemeColor> color, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  void setSmallestScale(qreal scale);
  QString fullText() const { return full_; }
  // The font the text is drawn in at the current width.
  QFont shownFont() const;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  Qt::TextElideMode mode_;
  QString full_;
  int elidedWidth_ = -1;  // the width `full_` was shortened for
  qreal smallest_ = 1;
};

// A wrapping text that takes at most `lineLimit` lines (none: as many as it needs), its last shown line cut with
// an ellipsis; its height follows its width.
class LimitedText : public TextLabel {
  Q_OBJECT
 public:
  explicit LimitedText(std::optional<ThemeColor> color = std::nullopt, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  void setLineLimit(std::optional<int> limit);
  QString fullText() const { return full_; }
  std::optional<int> lineLimit() const { return limit_; }
  // The lines shown at `width`.
  QStringList lines(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  QString full_;
  std::optional<int> limit_;
};

// A section caption: 10 px semibold with 0.6 px tracking, in `color` or else `fg3`; its case is kept.
class SectionLabel : public TextLabel {
  Q_OBJECT
 public:
  explicit SectionLabel(const QString& text, std::optional<ThemeColor> color = std::nullopt, QWidget* parent = nullptr);
};

// The relative age of a date ("5 min. ago"), redrawn every 30 seconds from the moment it is made; empty without
// a date, and the current moment's text for a date in the future.
class RelativeTime : public TextLabel {
  Q_OBJECT
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  RelativeTime(std::optional<std::chrono::system_clock::time_point> date, Clock clock, QWidget* parent = nullptr);

  void setDate(std::optional<std::chrono::system_clock::time_point> date);
  // Redraws the text for the clock's current time; the timer calls it every 30 seconds.
  void refresh();

  static constexpr std::chrono::seconds period{30};

 private:
  std::optional<std::chrono::system_clock::time_point> date_;
  Clock clock_;
  QTimer* timer_;
};

}  // namespace murvo
