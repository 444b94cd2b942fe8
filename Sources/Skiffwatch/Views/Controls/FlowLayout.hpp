#pragma once
// A layout that places its items in rows, left to right at their ideal sizes, and starts a new row when the
// next item would pass the available width. Rows start at the left and top, or are centred (`leading` false),
// inside the layout's contents margins (none unless set).
#include <QLayout>
#include <QList>

#include <optional>
#include <vector>

namespace murvo {

class FlowLayout : public QLayout {
  Q_OBJECT
 public:
  explicit FlowLayout(int spacing, bool leading, QWidget* parent = nullptr);
  ~FlowLayout() override;

  // The width without a proposal.
  static constexpr int defaultWidth = 300;

  // The size the items need within `width` (defaultWidth when none is proposed): the rows' heights plus the
  // spacing between rows, and the widest running extent of a row (its trailing spacing included) up to `width`.
  static QSize measure(const std::vector<QSize>& sizes, int spacing, std::optional<int> width);
  // The top-left corner of each item placed in `bounds`.
  static std::vector<QPoint> place(const std::vector<QSize>& sizes, int spacing, bool leading, const QRect& bounds);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QLayoutItem*> visibleItems() const;
  std::vector<QSize> idealSizes() const;
  // `inner` with the layout's contents margins around it.
  QSize withMargins(QSize inner) const;

  int spacing_;
  bool leading_;
  QList<QLayoutItem*> items_;
};

}  // namespace murvo
