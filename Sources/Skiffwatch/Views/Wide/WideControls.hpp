#pragma once
// The wide panel's controls under its header: the segmented tab bar (`SheetPicker`), the project search field
// (`SearchField`) and the short message that floats over the content (`ToastView`).
#include <QWidget>

#include <vector>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"

class QLineEdit;
class QVariantAnimation;

namespace murvo {

class PanelState;
class TextLabel;

// One tab of the bar: its label (and the terminals' number), on a card while selected.
class SheetSegment : public FlatButton {
  Q_OBJECT
 public:
  SheetSegment(Action action, QWidget* parent = nullptr);
  void setLook(const SegmentLook& look);
  const SegmentLook& look() const { return look_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 22}; }
  // The label as drawn at the segment's width: whole, unless it does not fit even at the smallest size.
  QString shownLabel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The row of label and count as drawn: their fonts, scaled to fit, and where it lies.
  struct Row {
    QFont labelFont, countFont;
    QString label, count;
    QRectF box;
  };
  Row fittedRow() const;

  SegmentLook look_;
};

class SheetPicker : public QWidget {
  Q_OBJECT
 public:
  explicit SheetPicker(PanelState& panel, QWidget* parent = nullptr);
  const std::vector<SheetSegment*>& segments() const { return segments_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  PanelState& panel_;
  std::vector<SheetSegment*> segments_;
};

// The project search: a magnifying glass, the text field bound to the model's query and a clear button once
// something is typed. Escape clears the query and closes the field; it takes the focus when the search opens.
class SearchField : public QWidget {
  Q_OBJECT
 public:
  explicit SearchField(PanelState& panel, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QWidget* clearButton() const { return clear_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void followOpening();

  PanelState& panel_;
  QLineEdit* field_;
  QWidget* clear_;
  bool open_ = false;  // the search was open at the model's last word
};

// The message on a dark (light in dark mode) rounded rectangle with a soft shadow; fades in and out.
class ToastView : public QWidget {
  Q_OBJECT
 public:
  explicit ToastView(QWidget* parent = nullptr);
  // Shows the text (any text, the empty one too) or, without one, hides; `fade` animates the change.
  void setText(const std::optional<std::string>& text, bool fade = true);
  QString text() const;
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 private:
  class Bubble;
  class ShadowFade;
  Bubble* bubble_;
  TextLabel* label_;
  ShadowFade* shadowFade_;
  QVariantAnimation* fade_;
  bool shown_ = false;
};

}  // namespace murvo
