#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Views/Controls/FieldDraft.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

constexpr qreal lineTextSize = 11.5;
constexpr qreal lineSymbolSize = 10.5;
constexpr qreal rowTextSize = 12;
constexpr int iconWidth = 14;
constexpr int fieldHeight = 26;
constexpr int fieldPadding = 8;
constexpr qreal fieldRadius = 6;
constexpr qreal hintSize = 10.5;

// Made without a parent, so the caller has to add it to a layout or a row that takes it over.
TextLabel* newImportantMark(qreal size) {
  auto mark = new TextLabel(QStringLiteral("!"), &Theme::red);
  mark->setFont(Fonts::system(size, QFont::Black));
  return mark;
}

std::string draftKey(const ProjectItem& item) { return "todo " + item.path; }

}  // namespace

// The click reads `projectId_` when it runs, not when the line is built, so one line can be handed
// another project by `setItem`.
TodoLine::TodoLine(PanelState& panel, QWidget* parent)
    : RowButton([this] { panel_.toggleExpansion(projectId_, ExpansionTab::info); }, parent),
      panel_(panel),
      symbol_(new SymbolView("checklist", lineSymbolSize, &Theme::indigo, this)),
      important_(newImportantMark(lineTextSize)),
      label_(new ElidedText(Qt::ElideRight, lineTextSize, &Theme::fg2, this)) {
  row()->setSpacing(5);
  add(symbol_, 0, Qt::AlignVCenter);
  add(important_, 0, Qt::AlignVCenter);
  add(label_, 1, Qt::AlignVCenter);
  // Named for what it opens until it shows a todo, so that a screen reader never lands on a nameless button.
  setAccessibleName(qtext("Todos", "Todos"));
  setVisible(false);
}

void TodoLine::setItem(const ProjectItem& item) {
  projectId_ = item.id;
  std::optional<TodoLineLook> look = todoLineLook(item);
  setVisible(look.has_value());
  // The old symbol, label and tooltip stay behind while the line is hidden; the next look
  // overwrites all of them.
  if (!look) return;
  symbol_->setName(look->symbol);
  symbol_->setColor(look->symbolColor);
  important_->setVisible(look->important);
  label_->setFullText(qtext(look->label));
  nameForReaders(this, qtext(look->label));
  // Qt sends a change event on every `setToolTip`, even for equal text, hence the comparison. An
  // empty tip still clears an older one.
  if (QString tip = qtext(look->tooltip); tip != toolTip()) setToolTip(tip);
}

// A row shows the item it was built with and has no setter; a changed list gets new rows. The
// button and the text start without a parent and get the row as theirs through its layout.
TodoRow::TodoRow(ProjectActions& actions, const ProjectItem& project, const TodoItem& item, QWidget* parent)
    : QWidget(parent),
      actions_(actions),
      project_(project),
      item_(item),
      state_(new RowButton([this] { actions_.changeTodos(project_, iconClickChange(item_)); })),
      text_(new LinkedTextView(item.text, project.path, rowTextSize)) {
  TodoRowLook look = todoRowLook(item);
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);

  auto symbol = new SymbolView(look.symbol, rowTextSize, look.symbolColor);
  state_->add(symbol, 0, Qt::AlignCenter);
  // The fixed width lines up the numbers of all rows, whichever symbol each one shows.
  state_->setFixedWidth(iconWidth);
  state_->setHelp(qtext(look.symbolHelp));
  // Each row's button says which item it marks, as the row shows it: "Done, 2. write the tests".
  nameForReaders(state_, qtext(look.symbolHelp) + QStringLiteral(", ") + qtext(look.number) + QChar(' ') +
                             qtext(TaskLinkParser::plain(item.text, project.path)));
  row->addWidget(state_, 0, Qt::AlignTop);

  auto number = new TextLabel(qtext(look.number), &Theme::fg3);
  number->setFont(Fonts::monospaced(rowTextSize - 1));
  row->addWidget(number, 0, Qt::AlignTop);
  if (look.important) row->addWidget(newImportantMark(rowTextSize), 0, Qt::AlignTop);

  text_->setLook(look.textColor, look.medium ? QFont::Medium : QFont::Normal, look.struckThrough);
  row->addWidget(text_, 1, Qt::AlignTop);
}

// Each action holds its finished change by value, as `entry` is gone once the loop ends. The row
// is the connection's context, so an action that outlives the row does nothing.
QMenu* TodoRow::makeMenu(QWidget* parent) {
  auto menu = new QMenu(parent);
  for (const TodoMenuEntry& entry : todoMenu(item_)) {
    if (entry.destructive) menu->addSeparator();
    QAction* action = menu->addAction(qtext(entry.title));
    connect(action, &QAction::triggered, this,
            [this, change = todoChange(entry.action, item_.id)] { actions_.changeTodos(project_, change); });
  }
  return menu;
}

void TodoRow::contextMenuEvent(QContextMenuEvent* event) { popUp(makeMenu(this), event->globalPos()); }

TodoSection::TodoSection(ProjectActions& actions, QWidget* parent)
    : QWidget(parent),
      actions_(actions),
      header_(new SectionLabel({}, std::nullopt, this)),
      removeCompleted_(new TextButton(
          qtext(removeCompletedTitle()), hintSize, &Theme::fg3,
          [this] { actions_.changeTodos(item_, removeCompletedChange()); }, this)),
      rowBox_(new QVBoxLayout),
      field_(new PlainField(qtext(todoPlaceholder()), rowTextSize, this)),
      hint_(new WrappingLabel({}, &Theme::fg3, this)) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);

  auto headerRow = new QHBoxLayout;
  headerRow->addWidget(header_);
  headerRow->addStretch(1);
  headerRow->addWidget(removeCompleted_);
  column->addLayout(headerRow);

  rowBox_->setContentsMargins(0, 0, 0, 0);
  rowBox_->setSpacing(3);
  column->addLayout(rowBox_);

  auto box = new FilledBox(&Theme::card, fieldRadius, this);
  box->setFixedHeight(fieldHeight);
  auto boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(fieldPadding, 0, fieldPadding, 0);
  boxRow->addWidget(field_);
  column->addWidget(box);
  connect(field_, &QLineEdit::returnPressed, this, &TodoSection::submit);
  // Escape drops what was typed, before it would close a window around the field (and the text with it).
  answerEscapeBeforeTheWindow(*field_, [field = field_] { return !field->text().isEmpty(); });
  // The filter sees the field's key presses before the field does, which `eventFilter` relies on.
  field_->installEventFilter(this);

  hint_->setFont(Fonts::system(hintSize));
  column->addWidget(hint_);
}

// May come before or after the first `setItem`: without a project yet, the key is left for
// `setItem` to set.
void TodoSection::keepDraftIn(PanelState& panel) {
  draft_ = new FieldDraft(*field_, panel);
  if (built_) draft_->setKey(draftKey(item_));
}

void TodoSection::setItem(const ProjectItem& item) {
  // Must be compared before `item_` is overwritten. `built_` makes the first call build the rows
  // even if the item equals the empty default.
  bool sameList = built_ && item.path == item_.path && item.status == item_.status;
  item_ = item;
  built_ = true;
  if (draft_) draft_->setKey(draftKey(item));
  header_->setText(qtext(todoHeader(item.status)));
  removeCompleted_->setVisible(showsRemoveCompleted(item.status));
  std::optional<std::string> hint = todoEmptyHint(item.status);
  hint_->setVisible(hint.has_value());
  hint_->setText(qtext(hint.value_or("")));
  if (sameList) return;
  // Deleting a widget also takes it out of its parent and layout, so only the pointers are left to
  // clear.
  for (TodoRow* row : rows_) delete row;
  rows_.clear();
  if (!item.status) return;
  for (const TodoItem& todo : item.status->todos) {
    auto row = new TodoRow(actions_, item_, todo);
    rowBox_->addWidget(row);
    rows_.push_back(row);
  }
}

bool TodoSection::eventFilter(QObject* watched, QEvent* event) {
  // Only Escape on a field with text is consumed here; on an empty field it passes on as usual.
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !field_->text().isEmpty()) {
    field_->clear();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Blank text yields no change, so Enter on it sends nothing and leaves the field as it is.
void TodoSection::submit() {
  std::optional<TodoStore::Change> change = addChange(field_->text().toStdString());
  if (!change) return;
  // A change that could not be saved or sent keeps the typed text.
  if (actions_.changeTodos(item_, *change)) field_->clear();
}

}  // namespace murvo
