#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>

#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;

namespace {

std::vector<QSize> sizes(std::initializer_list<int> widths, int height = 20) {
  std::vector<QSize> result;
  for (int w : widths) result.emplace_back(w, height);
  return result;
}

// A widget of one fixed ideal size.
class Block : public QWidget {
 public:
  explicit Block(QSize size) : size_(size) {}
  QSize sizeHint() const override { return size_; }

 private:
  QSize size_;
};

}  // namespace

TEST(FlowLayout, MeasuresRowsWithTheSpacingAfterEachItem) {
  struct Case {
    std::vector<QSize> items;
    int spacing;
    std::optional<int> width;
    QSize expected;
  };
  const Case cases[] = {
      {sizes({50}), 6, std::nullopt, {56, 20}},
      {sizes({}), 6, 100, {0, 0}},
      {sizes({100, 100, 100}), 10, std::nullopt, {220, 50}},  // 220 + 100 > 300: the third starts a row
      {sizes({100, 100, 100}), 0, std::nullopt, {300, 20}},
      {sizes({40, 40, 40}), 5, 90, {90, 45}},  // 45 + 40 = 85 fits, then 130 > 90 breaks
      {sizes({400, 10}), 4, 100, {100, 44}},   // too wide for any row: alone in its row
      {{QSize(30, 10), QSize(30, 25), QSize(80, 12)}, 2, 64, {64, 39}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlowLayout::measure(c.items, c.spacing, c.width), c.expected) << c.expected.width();
  }
}

TEST(FlowLayout, PlacesRowsAtTheLeadingEdgeOrCentred) {
  auto items = sizes({40, 40, 40});
  QRect bounds(10, 20, 100, 100);
  auto leading = FlowLayout::place(items, 5, true, bounds);
  EXPECT_EQ(leading, (std::vector<QPoint>{{10, 20}, {55, 20}, {10, 45}}));
  // Centred: the block of 45 rows is centred vertically, and each row on its own width.
  auto centred = FlowLayout::place(items, 5, false, bounds);
  EXPECT_EQ(centred, (std::vector<QPoint>{{17, 47}, {62, 47}, {40, 72}}));
  // Items of different heights share their row's top.
  auto mixed = FlowLayout::place({QSize(20, 10), QSize(20, 30)}, 0, true, QRect(0, 0, 100, 100));
  EXPECT_EQ(mixed, (std::vector<QPoint>{{0, 0}, {20, 0}}));
}

TEST(FlowLayout, LaysOutRealWidgetsAtTheirIdealSizes) {
  QWidget host;
  auto flow = new FlowLayout(4, true, &host);
  auto a = new Block({60, 20});
  auto b = new Block({60, 24});
  auto hidden = new Block({500, 500});
  auto c = new Block({30, 20});
  flow->addWidget(a);
  flow->addWidget(b);
  flow->addWidget(hidden);
  flow->addWidget(c);
  hidden->hide();
  EXPECT_EQ(flow->sizeHint(), QSize(162, 24));
  EXPECT_EQ(flow->heightForWidth(100), 48);
  host.resize(100, 60);
  test::render(host, 1);
  EXPECT_EQ(a->geometry(), QRect(0, 0, 60, 20));
  EXPECT_EQ(b->geometry(), QRect(0, 24, 60, 24));
  EXPECT_EQ(c->geometry(), QRect(64, 24, 30, 20));
}

// Margins set on the layout surround its rows: in what it asks for and where it places the items.
TEST(FlowLayout, KeepsItsContentsMarginsAroundTheRows) {
  QWidget host;
  auto flow = new FlowLayout(4, true, &host);
  flow->setContentsMargins(5, 4, 3, 2);
  auto a = new Block({60, 20});
  auto b = new Block({60, 24});
  flow->addWidget(a);
  flow->addWidget(b);
  EXPECT_EQ(flow->sizeHint(), QSize(5 + 128 + 3, 4 + 24 + 2));
  EXPECT_EQ(flow->minimumSize(), QSize(5 + 60 + 3, 4 + 48 + 2));
  EXPECT_EQ(flow->heightForWidth(5 + 124 + 3), 4 + 24 + 2) << "both fit beside each other within the margins";
  EXPECT_EQ(flow->heightForWidth(5 + 123 + 3), 4 + 48 + 2) << "the margins leave too little for both";
  host.resize(100, 60);
  test::render(host, 1);
  EXPECT_EQ(a->geometry(), QRect(5, 4, 60, 20));
  EXPECT_EQ(b->geometry(), QRect(5, 28, 60, 24));
}
