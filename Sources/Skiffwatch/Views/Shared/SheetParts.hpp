#pragma once
// What the projects tab's lists share: rows kept by a key across rebuilds (a row keeps its input and pointer
// state while the list changes around it), a plain button whose label is a row of widgets, a row that shows
// the pointer over it, and insets.
#include <QHBoxLayout>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

template <class W>
class KeyedWidgets {
 public:
  // The row for `key`, made by `make` the first time; it counts as shown in this pass.
  W* take(const std::string& key, const std::function<W*()>& make) {
    W* widget;
    if (auto kept = kept_.find(key); kept != kept_.end()) {
      widget = kept->second;
      kept_.erase(kept);
    } else if (auto again = shown_.find(key); again != shown_.end()) {
      return again->second;
    } else {
      widget = make();
    }
    shown_[key] = widget;
    order_.push_back(widget);
    return widget;
  }
  // Ends a pass: the rows not taken in it go (later, since one of them may be handling the click that led
  // here); the next pass starts from the ones that were.
  void sweep() {
    for (auto& [key, gone] : kept_) {
      gone->hide();
      gone->deleteLater();
    }
    kept_ = std::move(shown_);
    shown_.clear();
    shownOrder_ = std::move(order_);
    order_.clear();
  }
  // The rows of the last pass, in the order they were taken.
  const std::vector<W*>& shown() const { return shownOrder_; }

 private:
  std::map<std::string, W*> kept_;
  std::map<std::string, W*> shown_;
  std::vector<W*> order_;
  std::vector<W*> shownOrder_;
};

// A button without bezel whose label is `parts` in a row, `spacing` apart, inside `padding`; the whole padded
// rectangle takes clicks.
inline RowButton* rowButton(const std::vector<QWidget*>& parts, int spacing, QMargins padding, Action action) {
  auto button = new RowButton(std::move(action));
  button->row()->setContentsMargins(padding);
  button->row()->setSpacing(spacing);
  for (QWidget* part : parts) button->add(part, 0, Qt::AlignVCenter);
  button->row()->addStretch(1);
  return button;
}

// A row on a rounded `fill` (radius 7) while the pointer is over it or it is highlighted otherwise.
class HoverRow : public QWidget {
 public:
  explicit HoverRow(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_Hover); }
  bool hovered() const { return hover_; }

 protected:
  virtual bool highlighted() const { return hover_; }
  // Called after the pointer entered or left.
  virtual void hoverChanged() { update(); }
  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
    hover_ = true;
    hoverChanged();
  }
  void leaveEvent(QEvent* event) override {
    QWidget::leaveEvent(event);
    hover_ = false;
    hoverChanged();
  }
  void paintEvent(QPaintEvent*) override {
    if (!highlighted()) return;
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 7, Theme::of(this).fill);
  }

 private:
  bool hover_ = false;
};

// `content` with the given insets around it.
inline QWidget* inset(QWidget* content, QMargins margins) {
  auto holder = new QWidget;
  auto layout = new QHBoxLayout(holder);
  layout->setContentsMargins(margins);
  layout->setSpacing(0);
  layout->addWidget(content, 1);
  return holder;
}

}  // namespace murvo
