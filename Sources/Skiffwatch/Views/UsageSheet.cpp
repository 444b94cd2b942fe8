/*
 * Fills a scrolling column with usage figures: limits, their history, indexing progress and
 * statistics from the transcript index. Three container widgets live as long as the sheet, and
 * each refresh empties them and builds their contents anew from the model. The presenter functions
 * supply finished looks, which the methods here turn into widgets. Widgets inside the containers
 * are therefore short-lived, and the two chart pointers have to be reset whenever their container
 * is cleared.
 */
#include "Skiffwatch/Views/UsageSheet.hpp"

#include <QVBoxLayout>

#include "Skiffwatch/Views/Charts.hpp"
#include "Skiffwatch/Views/Fonts.hpp"
#include "Skiffwatch/Views/ItemControls.hpp"
#include "Skiffwatch/Views/Labels.hpp"
#include "Skiffwatch/Views/ViewText.hpp"
#include "WayfellCore/Fmt.hpp"

namespace murvo {

namespace {


// Call it once per widget, as a QWidget accepts only one layout. Later code reaches the column
// through owner->layout().
QVBoxLayout* columnOf(QWidget* owner, int spacing) {
  auto layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The widget has no parent yet; it gets one when the caller adds it to a layout.
QWidget* section(const QString& caption, int spacing) {
  auto owner = new QWidget;
  columnOf(owner, spacing)->addWidget(new SectionLabel(caption));
  return owner;
}

}  // namespace

UsageSheet::UsageSheet(AppModel& model, QWidget* parent)
    : ScrollingColumn(16, parent), model_(model), limits_(new QWidget), history_(new QWidget),
      statistics_(new QWidget) {
  columnOf(limits_, 8);
  columnOf(history_, 6);
  columnOf(statistics_, 16);
  column()->addWidget(limits_);
  column()->addWidget(history_);
  // Gets the model itself and stands outside the three containers, so refresh leaves it alone.
  column()->addWidget(new IndexProgressLine(model));
  column()->addWidget(statistics_);
  column()->addStretch(1);
  // The other four values rebuild the sheet even while it is hidden.
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    using enum AppModel::Value;
    // The tick's rebuild (items) moves the time windows on while the tab is on screen.
    if (value == usage || value == usageHistory || value == index || value == config || (value == items && isVisible()))
      refresh();
  });
  refresh();
}

void UsageSheet::refresh() {
  // One moment in whole seconds serves all parts, so their time windows end together: 12:00:07.9
  // counts as 12:00:07.
  const Date now = std::chrono::floor<std::chrono::seconds>(model_.now());
  refreshLimits(now);
  refreshHistory(now);
  // The local shared pointer keeps the index alive until the widgets are built, even if the model
  // takes a new one meanwhile.
  const std::shared_ptr<const TranscriptIndexData> index = model_.index();
  clearLayout(statistics_->layout());
  // The chart went with the cleared layout. Without an index the pointer stays null, as the
  // accessor promises.
  tokenChart_ = nullptr;
  statistics_->setVisible(index != nullptr);
  if (index) refreshStatistics(*index, now);
}

void UsageSheet::refreshLimits(Date now) {
  QLayout* layout = limits_->layout();
  clearLayout(layout);
  layout->addWidget(new SectionLabel("LIMITS"));
  const std::optional<UsageSnapshot>& usage = model_.usage();
  // Without a snapshot a hint takes the place of the rows, and the caption above it stays.
  if (!usage) {
    auto hint = new WrappingLabel(qtext(limitsHint()), &Theme::fg3);
    hint->setFont(Fonts::system(12));
    layout->addWidget(hint);
    return;
  }
  for (const LimitRowLook& look : limitRows(*usage, model_.usageHistory(), now)) layout->addWidget(limitRow(look));
}

QWidget* UsageSheet::limitRow(const LimitRowLook& look) {
  auto owner = new QWidget;
  // The limit's key as object name lets a row be found again among the rebuilt widgets.
  owner->setObjectName(qtext(look.key));
  auto layout = columnOf(owner, 4);
  auto header = new QWidget;
  auto headerRow = row(header, 6);
  headerRow->addWidget(sizedText(look.label, 13, std::nullopt, QFont::DemiBold), 0, Qt::AlignBaseline);
  headerRow->addWidget(sizedText(look.percent, 13, std::nullopt), 0, Qt::AlignBaseline);
  // Pushes the reset text to the right edge, while label and percentage stay together on the left.
  headerRow->addStretch(1);
  if (look.reset) headerRow->addWidget(sizedText(*look.reset, 11, &Theme::fg3), 0, Qt::AlignBaseline);
  layout->addWidget(header);
  auto bar = new ShareBar(6, look.color, 1, true);
  bar->setFraction(look.fraction);
  layout->addWidget(bar);
  if (look.forecast) layout->addWidget(sizedText(*look.forecast, 11.5, look.forecastColor));
  return owner;
}

void UsageSheet::refreshHistory(Date now) {
  QLayout* layout = history_->layout();
  clearLayout(layout);
  // Reset before the early return below, so an empty history leaves null rather than the chart of
  // the last refresh.
  historyChart_ = nullptr;
  layout->addWidget(new SectionLabel(qtext("VERLAUF · 24 STD.", "HISTORY · 24 H")));
  std::vector<ChartSeries> series = historySeries(model_.usageHistory(), now);
  if (series.empty()) {
    layout->addWidget(sizedText(historyEmptyText(), 11.5, &Theme::fg3));
    return;
  }
  historyChart_ = new LineChart;
  historyChart_->setSeries(std::move(series));
  layout->addWidget(historyChart_);
}

// Only appends: refresh has to clear the container first, or the sections would pile up.
void UsageSheet::refreshStatistics(const TranscriptIndexData& index, Date now) {
  QLayout* layout = statistics_->layout();
  layout->addWidget(tokensSection(index, now));
  layout->addWidget(projectsSection(index, now));
  layout->addWidget(sessionsSection(index, now));
}

QWidget* UsageSheet::tokensSection(const TranscriptIndexData& index, Date now) {
  // The namespace is needed because the class's own accessor tokenChart() hides the free function
  // of that name.
  TokenChartLook look = murvo::tokenChart(index, now);
  auto owner = new QWidget;
  auto layout = columnOf(owner, 6);
  auto header = new QWidget;
  auto headerRow = row(header, 6);
  headerRow->addWidget(new SectionLabel(qtext("TOKENS INKL. CACHE · 14 TAGE", "TOKENS INCL. CACHE · 14 DAYS")), 0,
                       Qt::AlignVCenter);
  headerRow->addStretch(1);
  headerRow->addWidget(sizedText(cacheShareText(look.cacheShare), 10.5, &Theme::fg3), 0, Qt::AlignVCenter);
  layout->addWidget(header);
  tokenChart_ = new StackedBarChart;
  // Days and models are moved out of `look`, so neither may be read from it after this call. The
  // tooltip function captures nothing and so does not depend on this refresh's data.
  tokenChart_->setData(std::move(look.days), std::move(look.models), millionsUnit(),
                       [](const std::string& model, Date day, double millions) {
                         return qtext(tokenTooltip(model, day, millions));
                       });
  layout->addWidget(tokenChart_);
  return owner;
}

QWidget* UsageSheet::projectsSection(const TranscriptIndexData& index, Date now) {
  QWidget* owner = section(qtext("PROJEKTE · DIESE WOCHE", "PROJECTS · THIS WEEK"), 6);
  // Rows appear in the order weekProjects returns them; nothing is sorted here.
  for (const ProjectTokens& project : weekProjects(index, now))
    owner->layout()->addWidget(rankedRow(project.path, project.name, project.fraction, Fmt::tokens(project.tokens), 64));
  return owner;
}

QWidget* UsageSheet::sessionsSection(const TranscriptIndexData& index, Date now) {
  QWidget* owner = section(qtext("GRÖSSTE SESSIONS · 7 TAGE", "LARGEST SESSIONS · 7 DAYS"), 6);
  for (const SessionCardLook& look : largestSessions(index, now)) {
    auto card = new FilledBox(&Theme::well, 8);
    card->setObjectName(qtext(look.id));
    auto layout = columnOf(card, 2);
    // Replaces the zero margins set by columnOf, so the text keeps clear of the card's rounded
    // edge.
    layout->setContentsMargins(10, 7, 10, 7);
    auto first = new QWidget;
    auto firstRow = row(first, 4);
    auto title = new ElidedText(Qt::ElideRight, 12, std::nullopt);
    title->setFont(Fonts::system(12, QFont::DemiBold));
    title->setFullText(qtext(look.title));
    // The title alone stretches: it takes the width the token count leaves and is cut at its end
    // when that is too little.
    firstRow->addWidget(title, 1);
    firstRow->addWidget(sizedText(look.tokens, 11.5, std::nullopt));
    layout->addWidget(first);
    auto second = new QWidget;
    auto secondRow = row(second, 8);
    for (const std::string& part : {look.project, look.duration, look.models})
      secondRow->addWidget(sizedText(part, 10.5, &Theme::fg3), 0, Qt::AlignVCenter);
    // Cost is optional and comes last, so a session without one shows no gap between the other
    // texts.
    if (look.cost) secondRow->addWidget(sizedText(*look.cost, 10.5, &Theme::fg3), 0, Qt::AlignVCenter);
    secondRow->addStretch(1);
    layout->addWidget(second);
    owner->layout()->addWidget(card);
  }
  return owner;
}

}  // namespace murvo
