/*
 * Builds the column of the usage tab once and afterwards only refills it. A change in the model
 * leads to refresh(), which reads the time once and hands it to the limits, the history and the
 * statistics, so that their time windows end at the same moment. Presenter functions turn the
 * model's data into look structs, and the rows and cards copy these into their labels. The
 * statistics widgets are made on the first refresh that finds a transcript index; without an index
 * their block is hidden.
 */
#include "Skiffwatch/Views/Sheets/UsageSheet.hpp"

#include <QVBoxLayout>

#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Sheets/Charts.hpp"
#include "WayfellCore/Fmt.hpp"

namespace murvo {

namespace {

// Puts a vertical layout without margins on `owner`, which then owns it. The widget must have no
// layout yet, as Qt refuses to install a second one.
QVBoxLayout* columnOf(QWidget* owner, int spacing) {
  auto layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The caption takes position 0 of the layout, which is why refreshStatistics starts the project
// rows and session cards at 1. The widget has no parent until the caller adds it to a layout.
QWidget* section(const QString& caption, int spacing) {
  auto owner = new QWidget;
  columnOf(owner, spacing)->addWidget(new SectionLabel(caption));
  return owner;
}

// The cast is unchecked, so this is only for widgets whose layout came from columnOf, as with
// limits_, projects_ and sessions_.
QBoxLayout* boxOf(QWidget* owner) { return static_cast<QBoxLayout*>(owner->layout()); }

}  // namespace

// One limit: its label, percentage and reset on a line, the bar in the limit's colour, and the forecast.
class LimitRow : public QWidget {
 public:
  // The labels start empty and without a parent; the layouts hand them to the row's widgets, and
  // setLook fills them.
  LimitRow()
      : label_(sizedText({}, 13, std::nullopt, QFont::DemiBold)),
        percent_(sizedText({}, 13, std::nullopt)),
        reset_(sizedText({}, 11, &Theme::fg3)),
        bar_(new ShareBar(6, &Theme::green, 1, true)),
        forecast_(sizedText({}, 11.5, std::nullopt)) {
    auto layout = columnOf(this, 4);
    auto header = new QWidget;
    auto headerRow = row(header, 6);
    // Label and percentage have size 13, the reset 11: aligned at the baseline they stand on one
    // line of writing, where centring would set the small text higher.
    headerRow->addWidget(label_, 0, Qt::AlignBaseline);
    headerRow->addWidget(percent_, 0, Qt::AlignBaseline);
    headerRow->addStretch(1);
    headerRow->addWidget(reset_, 0, Qt::AlignBaseline);
    layout->addWidget(header);
    layout->addWidget(bar_);
    layout->addWidget(forecast_);
  }
  // Called again on the same row at later refreshes, so each call sets every part anew. The object
  // name carries the limit's key, by which the row can be found among its parent's children.
  void setLook(const LimitRowLook& look) {
    setObjectName(qtext(look.key));
    label_->setText(qtext(look.label));
    percent_->setText(qtext(look.percent));
    // A missing reset or forecast hides its label and empties it too, so that no text of an
    // earlier refresh stays behind.
    reset_->setVisible(look.reset.has_value());
    reset_->setText(qtext(look.reset.value_or("")));
    bar_->setColor(look.color);
    bar_->setFraction(look.fraction);
    forecast_->setVisible(look.forecast.has_value());
    forecast_->setText(qtext(look.forecast.value_or("")));
    forecast_->setColor(look.forecastColor);
  }

 private:
  TextLabel* label_;
  TextLabel* percent_;
  TextLabel* reset_;
  ShareBar* bar_;
  TextLabel* forecast_;
};

// One of the largest sessions: its title and tokens, then project, duration, models and cost.
class SessionCard : public FilledBox {
 public:
  SessionCard()
      : FilledBox(&Theme::well, 8),
        title_(new ElidedText(Qt::ElideRight, 12, std::nullopt)),
        tokens_(sizedText({}, 11.5, std::nullopt)) {
    auto layout = columnOf(this, 2);
    // Replaces the zero margins of columnOf, so that the text keeps its distance from the edge of
    // the filled box.
    layout->setContentsMargins(10, 7, 10, 7);
    auto first = new QWidget;
    auto firstRow = row(first, 4);
    title_->setFont(Fonts::system(12, QFont::DemiBold));
    // The title takes all the width the tokens leave and is elided at its end when that is too
    // little.
    firstRow->addWidget(title_, 1);
    firstRow->addWidget(tokens_);
    layout->addWidget(first);
    auto second = new QWidget;
    auto secondRow = row(second, 8);
    // The loop variable is a reference to the pointer because the loop stores the new labels in
    // details_, whose entries hold nothing usable before.
    for (TextLabel*& part : details_) {
      part = sizedText({}, 10.5, &Theme::fg3);
      secondRow->addWidget(part, 0, Qt::AlignVCenter);
    }
    secondRow->addStretch(1);
    layout->addWidget(second);
  }
  void setLook(const SessionCardLook& look) {
    setObjectName(qtext(look.id));
    title_->setFullText(qtext(look.title));
    tokens_->setText(qtext(look.tokens));
    // One entry for each label in details_, in the order of display; both have four, and a further
    // part needs a place in each. The first three are plain strings and thus always count as
    // present, so only the cost can hide its label.
    const std::optional<std::string> parts[] = {look.project, look.duration, look.models, look.cost};
    for (std::size_t i = 0; i < std::size(details_); ++i) {
      details_[i]->setVisible(parts[i].has_value());
      details_[i]->setText(qtext(parts[i].value_or("")));
    }
  }

 private:
  ElidedText* title_;
  TextLabel* tokens_;
  TextLabel* details_[4];
};

UsageSheet::UsageSheet(HistoryState& historyState, QWidget* parent)
    : ScrollingColumn(16, parent),
      historyState_(historyState),
      limits_(new QWidget),
      limitsHint_(new WrappingLabel(qtext(limitsHint()), &Theme::fg3)),
      history_(new QWidget),
      historyEmpty_(sizedText(historyEmptyText(), 11.5, &Theme::fg3)),
      statistics_(new QWidget) {
  // Caption and hint take positions 0 and 1 of this column; refreshLimits relies on that and
  // starts its rows at 2.
  columnOf(limits_, 8)->addWidget(new SectionLabel("LIMITS"));
  limitsHint_->setFont(Fonts::system(12));
  limits_->layout()->addWidget(limitsHint_);
  columnOf(history_, 6)->addWidget(new SectionLabel(qtext("VERLAUF · 24 STD.", "HISTORY · 24 H")));
  history_->layout()->addWidget(historyEmpty_);
  // Empty until makeStatistics adds its three blocks.
  columnOf(statistics_, 16);
  column()->addWidget(limits_);
  column()->addWidget(history_);
  column()->addWidget(new IndexProgressLine(historyState));
  column()->addWidget(statistics_);
  column()->addStretch(1);
  // With `this` as the context object the connection ends with the sheet, so the lambda cannot run
  // on a destroyed one. The first four values refresh a hidden tab as well.
  connect(&historyState_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    // The tick's rebuild (items) moves the time windows on while the tab is on screen.
    if (value == usage || value == usageHistory || value == index || value == config || (value == items && isVisible()))
      refresh();
  });
  // Shows what the model already holds; without this call the tab would wait for the next change.
  refresh();
}

void UsageSheet::showEvent(QShowEvent* event) {
  ScrollingColumn::showEvent(event);
  historyState_.reloadUsageHistory();
  historyState_.runIndex();
}

void UsageSheet::refresh() {
  const Date now = wholeSeconds(historyState_.context().now());
  refreshLimits(now);
  refreshHistory(now);
  // This copy of the pointer keeps the index alive until the statistics are computed, even if the
  // model takes on a new one meanwhile.
  const std::shared_ptr<const TranscriptIndexData> index = historyState_.index();
  statistics_->setVisible(index != nullptr);
  if (index) refreshStatistics(*index, now);
}

// Without a usage snapshot the list of looks stays empty and the hint stands in place of the rows.
void UsageSheet::refreshLimits(Date now) {
  const std::optional<UsageSnapshot>& usage = historyState_.usage();
  limitsHint_->setVisible(!usage);
  std::vector<LimitRowLook> looks;
  if (usage) looks = limitRows(*usage, historyState_.usageHistory(), now);
  showKeyedRows<LimitRow, LimitRowLook>(
      boxOf(limits_), 2, limitRows_, limitKeys_, looks, [](const LimitRowLook& look) { return look.key; },
      [] { return new LimitRow; }, [](LimitRow& row, const LimitRowLook& look) { row.setLook(look); });
}

// The chart exists only while there is something to draw. With fewer than two recent points
// historySeries returns nothing, the chart is deleted and the empty text shows; the next usable
// series makes a new chart.
void UsageSheet::refreshHistory(Date now) {
  std::vector<ChartSeries> series = historySeries(historyState_.usageHistory(), now);
  historyEmpty_->setVisible(series.empty());
  if (series.empty()) {
    // The member is null before the deletion starts, so historyChart() never hands out a deleted
    // chart. Without a chart this deletes null, which does nothing.
    delete std::exchange(historyChart_, nullptr);
    return;
  }
  if (!historyChart_) {
    historyChart_ = new LineChart;
    history_->layout()->addWidget(historyChart_);
  }
  // An unchanged series is not set again, which leaves the chart alone at a refresh that brought
  // no new points. Nothing reads `series` after the move.
  if (historyChart_->series() != series) historyChart_->setSeries(std::move(series));
}

// Runs once, at the first index. It sets cacheShare_, tokenChart_, projects_ and sessions_
// together, so the caller's test of tokenChart_ alone stands for all four.
void UsageSheet::makeStatistics() {
  auto tokens = new QWidget;
  auto tokensColumn = columnOf(tokens, 6);
  auto header = new QWidget;
  auto headerRow = row(header, 6);
  headerRow->addWidget(new SectionLabel(qtext("TOKENS INKL. CACHE · 14 TAGE", "TOKENS INCL. CACHE · 14 DAYS")), 0,
                       Qt::AlignVCenter);
  headerRow->addStretch(1);
  cacheShare_ = sizedText({}, 10.5, &Theme::fg3);
  headerRow->addWidget(cacheShare_, 0, Qt::AlignVCenter);
  tokensColumn->addWidget(header);
  tokenChart_ = new StackedBarChart;
  tokensColumn->addWidget(tokenChart_);
  projects_ = section(qtext("PROJEKTE · DIESE WOCHE", "PROJECTS · THIS WEEK"), 6);
  sessions_ = section(qtext("GRÖSSTE SESSIONS · 7 TAGE", "LARGEST SESSIONS · 7 DAYS"), 6);
  for (QWidget* part : {tokens, projects_, sessions_}) statistics_->layout()->addWidget(part);
}

void UsageSheet::refreshStatistics(const TranscriptIndexData& index, Date now) {
  if (!tokenChart_) makeStatistics();
  // The qualified name reaches the presenter's function; a plain tokenChart would find the member
  // of that name in this class.
  TokenChartLook look = murvo::tokenChart(index, now);
  cacheShare_->setText(qtext(cacheShareText(look.cacheShare)));
  // Days and models are moved into the chart, so `look` must not be read for them below. The
  // tooltip function captures nothing and can therefore outlive this call.
  tokenChart_->setData(
      std::move(look.days), std::move(look.models), millionsUnit(),
      [](const std::string& model, Date day, double millions) { return qtext(tokenTooltip(model, day, millions)); });
  // The path is the key, so two projects with the same name remain two rows.
  showKeyedRows<RankedRow, ProjectTokens>(
      boxOf(projects_), 1, projectRows_, projectKeys_, weekProjects(index, now),
      [](const ProjectTokens& project) { return project.path; }, [] { return new RankedRow(64); },
      [](RankedRow& row, const ProjectTokens& project) {
        row.setLook(project.path, project.name, project.fraction, Fmt::tokens(project.tokens));
      });
  showKeyedRows<SessionCard, SessionCardLook>(
      boxOf(sessions_), 1, sessionCards_, sessionKeys_, largestSessions(index, now),
      [](const SessionCardLook& look) { return look.id; }, [] { return new SessionCard; },
      [](SessionCard& card, const SessionCardLook& look) { card.setLook(look); });
}

}  // namespace murvo
