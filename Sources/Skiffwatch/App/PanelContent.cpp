/*
 * Builds a wide and a narrow page over the same model and shows one at a time. Clicks on the mode
 * buttons change only the model; its change signal then leads to refresh(), which picks the page
 * and rewrites the labels of both. The flyout label is separate: it listens to no signal and shows
 * text only once its refresh() is called.
 */
#include "Skiffwatch/App/PanelContent.hpp"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

std::string sheetName(Sheet sheet) {
  switch (sheet) {
    case Sheet::projects: return L("Projekte", "Projects");
    case Sheet::terminals: return L("Terminals", "Terminals");
    case Sheet::today: return L("Heute", "Today");
    case Sheet::calendar: return L("Kalender", "Calendar");
    case Sheet::usage: return L("Verbrauch", "Usage");
  }
  // Reached only by a value outside the listed sheets. Without a default case, compilers can warn
  // when a new sheet is not handled above.
  return "";
}

QLabel* wrappedLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  // Keeps a project name such as "<b>x</b>" literal instead of letting Qt detect it as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QToolButton* menuButton(QMenu* menu, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral("\u2630"));
  button->setToolTip(qtext(std::string(Brand::name)));
  button->setMenu(menu);
  // The button has no action of its own, so pressing it opens the menu at once.
  button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

}  // namespace

PanelContent::PanelContent(AppModel& model, QMenu* menu, QWidget* parent) : QWidget(parent), model_(model) {
  // Only the shown page counts for the panel's size: the strip must not inherit the wide page's minimum.
  auto* pages = new QVBoxLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);
  wide_ = buildWide(menu);
  narrow_ = buildNarrow(menu);
  pages->addWidget(wide_);
  pages->addWidget(narrow_);
  // Other kinds of change are ignored, since refresh() rewrites all labels. With this as context,
  // the connection ends with the widget.
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    if (value == AppModel::Value::items || value == AppModel::Value::mode || value == AppModel::Value::sheet ||
        value == AppModel::Value::config)
      refresh();
  });
  // Must follow both build calls: refresh() writes to labels on both pages, whichever is shown.
  refresh();
}

// The button starts as a child of the whole content; the page's layout then takes it over as a
// child of that page.
QToolButton* PanelContent::modeButton(const QString& glyph) {
  auto* button = new QToolButton(this);
  button->setText(glyph);
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this] {
    // The target is worked out from the model's mode at the click, so one handler serves both
    // buttons.
    model_.setMode(model_.mode() == PanelMode::wide ? PanelMode::narrow : PanelMode::wide);
  });
  return button;
}

QWidget* PanelContent::buildWide(QMenu* menu) {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 12, 16, 16);
  auto* header = new QHBoxLayout();
  auto* title = new QLabel(qtext(std::string(Brand::name)), page);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  header->addWidget(title, 1);
  QToolButton* narrow = modeButton(QStringLiteral("\u21e5"));
  narrow->setObjectName(QStringLiteral("toNarrow"));
  header->addWidget(narrow);
  if (menu) header->addWidget(menuButton(menu, page));
  column->addLayout(header);
  summary_ = wrappedLabel(page);
  sheet_ = wrappedLabel(page);
  projects_ = wrappedLabel(page);
  column->addWidget(summary_);
  column->addWidget(sheet_);
  column->addWidget(projects_);
  column->addStretch(1);
  auto* note = wrappedLabel(page);
  note->setText(qtext(L("Die Projektkarten und Tabs des Panels kommen mit seinen Ansichten.",
                        "The panel's project cards and tabs come with its views.")));
  note->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(note);
  return page;
}

QWidget* PanelContent::buildNarrow(QMenu* menu) {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 10, 4, 10);
  column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  QToolButton* wide = modeButton(QStringLiteral("\u21e4"));
  wide->setObjectName(QStringLiteral("toWide"));
  column->addWidget(wide, 0, Qt::AlignHCenter);
  if (menu) column->addWidget(menuButton(menu, page), 0, Qt::AlignHCenter);
  attention_ = new QLabel(page);
  attention_->setAlignment(Qt::AlignCenter);
  column->addWidget(attention_, 0, Qt::AlignHCenter);
  return page;
}

void PanelContent::refresh() {
  bool narrow = model_.mode() == PanelMode::narrow;
  wide_->setVisible(!narrow);
  narrow_->setVisible(narrow);
  summary_->setText(qtext(model_.summary()));
  sheet_->setText(qtext(L("Tab: ", "Tab: ") + sheetName(model_.sheet())));
  std::string names;
  // The line break goes before each entry but the first, so two projects give two lines with no
  // trailing break, and no projects give an empty label.
  for (const ProjectItem& item : model_.shownItems())
    names += (names.empty() ? "" : "\n") + item.name + " \u2013 " + label(item.displayState());
  projects_->setText(qtext(names));
  int attention = model_.attentionCount();
  // A count of zero or less leaves the label blank, while its tooltip still carries the summary.
  attention_->setText(attention > 0 ? QString::number(attention) : QString());
  attention_->setToolTip(qtext(model_.summary()));
}

FlyoutContent::FlyoutContent(AppModel& model, QWidget* parent) : QLabel(parent), model_(model) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setMargin(14);
  setAutoFillBackground(true);
}

void FlyoutContent::refresh() {
  // Returns at the first item whose id is the model's flyout. With no flyout set, or an id no
  // longer among the items, the loop runs out and the text is cleared, so no earlier project stays
  // on show.
  for (const ProjectItem& item : model_.items())
    if (model_.flyout() && item.id == *model_.flyout())
      return setText(qtext(item.name + "\n" + label(item.displayState())));
  setText({});
}

}  // namespace murvo
