/*
 * Builds the wide panel's header and keeps it in step with the model. Listed model changes lead to
 * one refresh, which turns the shown items into count texts and the visible limits into usage
 * rows. Count labels and usage rows are pooled: the pools grow to the largest number needed so
 * far, and surplus entries are hidden, not deleted. The accessors therefore filter out hidden
 * entries.
 */
#include "Skiffwatch/Views/Wide/WideHeader.hpp"

#include <QBoxLayout>
#include <QPainter>

#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace murvo {

namespace {

constexpr int usageBarHeight = 4;
constexpr int percentWidth = 34;
constexpr int countSpacing = 9;

}  // namespace

// The capsule of the whole bar in `fill` and over it the used share in the level colour.
class UsageRow::Bar : public QWidget {
 public:
  explicit Bar(QWidget* parent) : QWidget(parent) { setFixedSize(int(usageBarWidth), usageBarHeight); }
  // `fill` is a width in pixels, not a share: 22 fills half of a 44-pixel bar. The presenter does
  // the scaling, and nothing here clamps it.
  void set(double fill, ThemeColor level) {
    fill_ = fill;
    level_ = level;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal radius = usageBarHeight / 2.0;
    painter.setBrush(t.fill);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // `level_` is a pointer to a Theme member, so the colour is looked up in the current theme at
    // each paint rather than stored.
    painter.setBrush(t.*level_);
    painter.drawRoundedRect(QRectF(0, 0, fill_, usageBarHeight), radius, radius);
  }

 private:
  double fill_ = 0;
  ThemeColor level_ = &Theme::green;
};

UsageRow::UsageRow(QWidget* parent)
    : QWidget(parent), label_(new TextLabel({}, &Theme::fg3)), bar_(new Bar(this)), percent_(new TextLabel) {
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  label_->setFont(Fonts::system(9.5, QFont::DemiBold));
  percent_->setFont(Fonts::system(10));  // DejaVu's digits are all one width
  percent_->setFixedWidth(percentWidth);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addWidget(bar_, 0, Qt::AlignVCenter);
  row->addWidget(percent_, 0, Qt::AlignVCenter);
}

void UsageRow::setLook(const UsageRowLook& look) {
  look_ = look;
  label_->setText(qtext(look.label));
  bar_->set(look.fillWidth, look.level);
  percent_->setText(qtext(look.percent));
  setToolTip(qtext(look.tooltip));
}

HeaderUsage::HeaderUsage(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(3);
}

// Going from three limits to one keeps three rows: the first takes the new look, the other two are
// hidden and wait for reuse.
void HeaderUsage::setRows(const std::vector<UsageRowLook>& rows) {
  while (rows_.size() < rows.size()) {
    rows_.push_back(new UsageRow(this));
    // Rows are aligned right, and the bar and percentage have fixed widths, so bars line up under
    // each other however long the labels are.
    column_->addWidget(rows_.back(), 0, Qt::AlignRight);
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setVisible(i < rows.size());
    if (i < rows.size()) rows_[i]->setLook(rows[i]);
  }
}

std::vector<UsageRow*> HeaderUsage::rows() const {
  std::vector<UsageRow*> shown;
  // `isHidden` tells only whether the row itself was hidden, so this also works before the panel
  // is on screen, when `isVisible` would be false.
  for (UsageRow* row : rows_)
    if (!row->isHidden()) shown.push_back(row);
  return shown;
}

// The three model objects are held by reference and must outlive the header.
WideHeader::WideHeader(const ProjectLookup& projects, const PanelState& panel, const HistoryState& history,
                       QWidget* parent)
    : DragHandle(parent),
      projects_(projects),
      panel_(panel),
      history_(history),
      countsRow_(new FlowLayout(countSpacing, true)),
      usage_(new HeaderUsage) {
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(18, 10, 12, 8);
  row->setSpacing(8);

  auto titles = new QWidget;
  titles->setAttribute(Qt::WA_TransparentForMouseEvents);  // a press there drags the panel
  auto column = new QVBoxLayout(titles);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto title = new TextLabel(QStringLiteral("Murvo"));
  title->setFont(Fonts::system(13, QFont::DemiBold));
  column->addWidget(title);
  column->addLayout(countsRow_);

  row->addWidget(titles, 0, Qt::AlignVCenter);
  // Takes the spare width, which keeps the usage rows at the right edge.
  row->addStretch(1);
  row->addSpacing(4);
  row->addWidget(usage_, 0, Qt::AlignVCenter);

  connect(&panel_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    if (value == items || value == onlyActive || value == machineFilter || value == usage || value == config) refresh();
  });
  // Comes after the layout is filled: `usage_` has no parent until then, and showing a parentless
  // widget opens a window of its own.
  refresh();
}

std::vector<TextLabel*> WideHeader::counts() const {
  std::vector<TextLabel*> shown;
  for (TextLabel* label : counts_)
    if (!label->isHidden()) shown.push_back(label);
  return shown;
}

void WideHeader::refresh() {
  std::vector<CountText> texts = headerCounts(projectCounts(projects_.shownItems()), panel_.onlyActive());
  while (counts_.size() < texts.size()) {
    counts_.push_back(new TextLabel);
    // Placed in the layout before `setVisible` below, for the same reason.
    countsRow_->addWidget(counts_.back());
  }
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    TextLabel* label = counts_[i];
    label->setVisible(i < texts.size());
    if (i >= texts.size()) continue;
    // A pooled label may stand for a different count than before, so text, colour and weight are
    // all set again.
    label->setText(qtext(texts[i].text));
    label->setColor(texts[i].color);
    label->setFont(Fonts::system(11, texts[i].semibold ? QFont::DemiBold : QFont::Normal));
  }
  std::vector<UsageLimit> limits = history_.visibleUsage();
  usage_->setVisible(!limits.empty());
  // The time is read only here, so whatever the rows derive from it stays as it is until the next
  // refresh.
  usage_->setRows(headerUsageRows(limits, currentTime()));
}

}  // namespace murvo
