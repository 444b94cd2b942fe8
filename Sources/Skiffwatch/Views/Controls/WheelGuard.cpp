#include "Skiffwatch/Views/Controls/WheelGuard.hpp"

#include <QEvent>
#include <QWidget>

namespace murvo {

namespace {

// One filter for every guarded control. A wheel event it ignores travels on to the control's parents, up to the
// scrolling view that moves with it.
class WheelOnlyWithFocus final : public QObject {
 public:
  static WheelOnlyWithFocus& shared() {
    static auto* filter = new WheelOnlyWithFocus;
    return *filter;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) return false;
    event->ignore();
    return true;
  }
};

}  // namespace

void takeWheelOnlyWithFocus(QWidget* control) {
  control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(&WheelOnlyWithFocus::shared());
}

}  // namespace murvo
