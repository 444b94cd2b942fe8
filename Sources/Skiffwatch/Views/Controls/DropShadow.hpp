#pragma once
// A soft shadow under a floating widget, a widget of its own stacked right under it and following it: the blurred
// shape is made once for each size and then only copied. A drop shadow effect on the floating widget itself would
// make Qt walk every widget of the window at each of its paints.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

namespace murvo {

class DropShadow : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QColor color;
    qreal blurRadius = 0;  // as a drop shadow effect's
    QPointF offset;
    qreal cornerRadius = 0;  // of the casting widget's rounded shape
  };
  // Made beside `casting` (in its parent) and kept around it as it moves, changes size, shows or hides.
  DropShadow(QWidget& casting, Look look);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();
  int reach() const;
  QImage blurred(QSize shape) const;

  QWidget& casting_;
  Look look_;
  QImage image_;  // for the casting widget's size at the last paint
};

}  // namespace murvo
