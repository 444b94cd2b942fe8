/*
 * Shows the day's events as a column of rows that are reused from one rebuild to the next. When
 * the model context reports a change of events, rebuild turns the history's list into lines,
 * matches them by key with the rows on screen, then creates or deletes the difference. Any
 * reported change also renews the header, and showing the tab does so before it asks the history
 * to reload. rows_ and order_ describe the same set of rows and are replaced together.
 */
#include "Skiffwatch/Views/Sheets/TodaySheet.hpp"

#include <QVBoxLayout>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

// Fixed widths make times and glyphs line up from row to row, whatever their content.
constexpr int timeWidth = 40;
constexpr int glyphWidth = 14;

// `content` pushed down by `top` inside a box `width` wide (0: its own width).
QWidget* lowered(QWidget* content, int top, int width = 0) {
  auto box = new QWidget;
  auto layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, top, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addStretch(1);
  if (width > 0) box->setFixedWidth(width);
  return box;
}

}  // namespace

// The whole line takes the click, its empty space included.
EventRow::EventRow(Workspace& workspace, QWidget* parent)
    : FlatButton([this] { workspace_.open(line_.path); }, parent),
      workspace_(workspace),
      time_(new TextLabel({}, &Theme::fg3)),
      glyph_(new StateGlyph(GlyphKind::working, 8)),
      project_(new ElidedText(Qt::ElideRight, 12.5, std::nullopt)),
      text_(new WrappingLabel({}, &Theme::fg2)) {
  auto outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto line = new QHBoxLayout;
  line->setContentsMargins(0, 6, 0, 6);
  line->setSpacing(8);
  time_->setFont(Fonts::system(11.5));
  line->addWidget(lowered(time_, 1, timeWidth), 0, Qt::AlignTop);
  line->addWidget(lowered(glyph_, 2, glyphWidth), 0, Qt::AlignTop);
  auto texts = new QVBoxLayout;
  texts->setSpacing(1);
  // A long name is cut short: whole, it would widen the column past the tab's edge, and every line with it.
  project_->setFont(Fonts::system(12.5, QFont::DemiBold));
  text_->setFont(Fonts::system(12));
  texts->addWidget(project_);
  texts->addWidget(text_);
  line->addLayout(texts, 1);
  outer->addLayout(line);
  outer->addWidget(new Hairline);
  setCursor(Qt::PointingHandCursor);
}

void EventRow::setLine(const EventLine& line) {
  // The click handler reads line_ when it fires, so a reused row opens the folder of the event it
  // shows now.
  line_ = line;
  time_->setText(qtext(line.time));
  glyph_->setKind(line.glyph);
  project_->setFullText(qtext(line.project));
  text_->setText(qtext(line.text));
  // Comes last because it reads the labels just set; the project goes in with its full name, even
  // where the row cuts it short.
  nameForReaders(this,
                 time_->text() + QStringLiteral(", ") + project_->fullText() + QStringLiteral(": ") + text_->text());
}

TodaySheet::TodaySheet(HistoryState& history, Workspace* workspace, QWidget* parent)
    : ScrollingColumn(0, parent),
      history_(history),
      workspace_(workspace ? *workspace : Workspace::desktop()),
      header_(new SectionLabel({})),
      empty_(new WrappingLabel(qtext(noEventsText()), &Theme::fg3)) {
  header_->setContentsMargins(0, 0, 0, 8);
  column()->addWidget(header_);
  empty_->setFont(Fonts::system(12));
  empty_->setContentsMargins(0, 8, 0, 0);
  column()->addWidget(empty_);
  // Rows are inserted directly after the empty text, so this stretch stays below them and holds
  // them at the top.
  column()->addStretch(1);
  // The header's date is taken anew whenever the model changes, as at every redraw.
  connect(&history_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::events) rebuild();
    showHeader();
  });
  // The signal reports later changes, so the first state is drawn here.
  rebuild();
  showHeader();
}

void TodaySheet::showHeader() {
  auto now = wholeSeconds(history_.context().now());
  header_->setText(qtext(todayHeader(now)));
}

void TodaySheet::rebuild() {
  std::map<std::string, EventRow*> kept;
  std::vector<std::string> order;
  for (const EventLine& line : eventLines(history_.events())) {
    auto found = rows_.find(line.key);
    EventRow* row;
    if (found != rows_.end()) {
      row = found->second;
      // A matched row leaves rows_, so what remains after the loop is what has no line any more.
      // With rows a and b and lines b and c, b is reused, c is created and a is deleted. This
      // relies on unique keys.
      rows_.erase(found);
    } else {
      row = new EventRow(workspace_);
    }
    row->setLine(line);
    kept[line.key] = row;
    order.push_back(line.key);
  }
  for (auto& [key, gone] : rows_) delete gone;
  int first = column()->indexOf(empty_) + 1;
  // Qt takes a widget out of its layout before inserting it again. Rows before i already fill the
  // places above, so row i moves up or stays, and the indexes hold.
  for (std::size_t i = 0; i < order.size(); ++i) column()->insertWidget(first + static_cast<int>(i), kept[order[i]]);
  rows_ = std::move(kept);
  order_ = std::move(order);
  empty_->setVisible(order_.empty());
}

std::vector<EventRow*> TodaySheet::rows() const {
  std::vector<EventRow*> shown;
  for (const std::string& key : order_) shown.push_back(rows_.at(key));
  return shown;
}

void TodaySheet::showEvent(QShowEvent* event) {
  ScrollingColumn::showEvent(event);
  // Midnight may have passed while the tab was hidden, without a model change to renew the date.
  showHeader();
  history_.reloadEvents();
}

}  // namespace murvo
