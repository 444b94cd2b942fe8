/*
 * Builds the rows and controls of a form out of Qt widgets and reports the user's changes through
 * callbacks given at construction. Values coming from the model go in through setters that block
 * the signal leading to the callback, so showing a stored value does not report it back as a
 * choice. Because the blocked handler also keeps the display up to date, each such setter does
 * that part of its work itself. Names for screen readers are set along with the visible text.
 */
#include "Skiffwatch/Views/Controls/FormControls.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WheelGuard.hpp"

namespace murvo {

namespace {

constexpr qreal captionSize = 11;

// The rounded box behind a section's rows.
class GroupBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.line, 1));
    painter.setBrush(theme.card);
    // The inset of half a pixel centres the 1 wide pen on the pixel row: in a box 100 wide the
    // outline runs from 0.5 to 99.5 and covers whole pixels at the edges instead of being cut by
    // them.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

}  // namespace

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(6);
  header_ = new TextLabel(header, &Theme::fg2, this);
  header_->setFont(Fonts::system(12, QFont::DemiBold));
  header_->setContentsMargins(4, 0, 0, 0);
  outer_->addWidget(header_);
  box_ = new GroupBox(this);
  rows_ = new QVBoxLayout(box_);
  rows_->setContentsMargins(14, 10, 14, 10);
  rows_->setSpacing(8);
  outer_->addWidget(box_);
}

QString FormSection::header() const { return header_->text(); }

void FormSection::addRow(QWidget* row) {
  // Rows may arrive without a parent, as the caption of `addExplanation` does; from here on the
  // box owns them.
  row->setParent(box_);
  rows_->addWidget(row);
}

TextLabel* FormSection::addExplanation(const QString& text) { return add(caption(text)); }

void FormSection::setFooter(const QString& text) {
  auto* footer = caption(text, &Theme::fg2, this);
  footer->setContentsMargins(4, 0, 4, 0);
  outer_->addWidget(footer);
}

void nameComboBoxForReaders(QComboBox& box, const QString& name) {
  QWidget* row = box.parentWidget();
  QLabel* label = nullptr;
  // A label found here is used again, so calling this repeatedly for one box renames the same
  // label instead of piling up hidden ones. Only direct children of the box's parent are searched.
  for (QLabel* each : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (each->buddy() == &box) label = each;
  if (!label) {
    label = new QLabel(row);
    // Hidden explicitly, so that it stays out of sight when the row is shown later.
    label->hide();
    label->setBuddy(&box);
  }
  nameForReaders(label, name);
  nameForReaders(&box, name);
  // `lineEdit` is null unless the box is editable.
  if (QLineEdit* field = box.lineEdit()) nameForReaders(field, name);
}

void readComboBoxWithLabel(QLabel& label, QComboBox& box) {
  // The buddy is set before the naming call, which looks for it: the other way round, the search
  // would miss this label and add a hidden one beside it.
  label.setBuddy(&box);
  nameComboBoxForReaders(box, label.text());
}

WrappingLabel* caption(const QString& text, ThemeColor color, QWidget* parent) {
  auto* label = new WrappingLabel(text, color, parent);
  label->setFont(Fonts::system(captionSize));
  return label;
}

SegmentedPicker::SegmentedPicker(const QString& label, const Choices& choices,
                                 std::function<void(const std::string&)> chosen, QWidget* parent)
    : QWidget(parent), choices_(choices), group_(new QButtonGroup(this)) {
  setAccessibleName(label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new TextLabel(label, std::nullopt, this));
  row->addStretch();
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    auto* button = new QPushButton(qtext(choices_[i].second), this);
    button->setCheckable(true);
    // A screen reader reads the segments as radio buttons, whose action checks one.
    button->setAutoExclusive(true);
    // The chosen segment also reads bold: a checked button alone is faint in some styles.
    connect(button, &QPushButton::toggled, button, [button](bool on) {
      QFont font = button->font();
      font.setBold(on);
      button->setFont(font);
    });
    // The id is the index into `choices_`; the handler below, `setValue`, `value` and `segment`
    // all rely on that.
    group_->addButton(button, static_cast<int>(i));
    segments->addWidget(button);
  }
  group_->setExclusive(true);
  row->addLayout(segments);
  // A segment checked by a click, a key or a screen reader's action is a choice; one checked by setValue is not.
  connect(group_, &QButtonGroup::idToggled, this, [this, chosen = std::move(chosen)](int id, bool checked) {
    // Moving from one segment to another toggles two buttons, the old one off and the new one on;
    // only the second is reported, so `chosen` runs once for each change. Clicking the segment
    // that is already checked toggles nothing.
    if (!checked) return;
    tabToChosenSegment(*this, group_->buttons());
    chosen(choices_[static_cast<std::size_t>(id)].first);
  });
}

void SegmentedPicker::setValue(const std::string& value) {
  // Only the group is silenced, not its buttons: their own `toggled` still runs and moves the bold
  // font to the new segment. The handler of the group does not run, which is why the tab call is
  // repeated below. A value that is not among the choices leaves the checked segment as it was.
  QSignalBlocker quiet(group_);
  for (std::size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i].first == value) group_->button(static_cast<int>(i))->setChecked(true);
  tabToChosenSegment(*this, group_->buttons());
}

std::optional<std::string> SegmentedPicker::value() const {
  int id = group_->checkedId();
  // The group answers -1 while no segment is checked, as before the first `setValue` or click.
  if (id < 0) return std::nullopt;
  return choices_[static_cast<std::size_t>(id)].first;
}

QAbstractButton* SegmentedPicker::segment(const std::string& value) const {
  for (std::size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i].first == value) return group_->button(static_cast<int>(i));
  return nullptr;
}

LabelledStepper::LabelledStepper(std::function<std::string(std::int64_t)> label, int minimum, int maximum,
                                 std::function<void(int)> stepped, QWidget* parent)
    : QWidget(parent), label_(std::move(label)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  text_ = new WrappingLabel({}, std::nullopt, this);
  spin_ = new QSpinBox(this);
  spin_->setRange(minimum, maximum);
  spin_->setSingleStep(1);
  // Without keyboard tracking a typed number is reported when editing ends, not at each digit:
  // typing 15 does not report 1 on the way.
  spin_->setKeyboardTracking(false);
  takeWheelOnlyWithFocus(spin_);
  row->addWidget(text_, 1);
  row->addWidget(spin_, 0, Qt::AlignVCenter);
  // The text and the spoken name are brought up to date before `stepped` runs, so the callback
  // already finds the new value on show.
  connect(spin_, &QSpinBox::valueChanged, this, [this, stepped = std::move(stepped)](int value) {
    text_->setText(qtext(label_(value)));
    nameForReaders(spin_, text_->text());
    stepped(value);
  });
}

void LabelledStepper::setValue(std::int64_t value) {
  // Blocking the spin box keeps `stepped` from running, but also skips the label update in the
  // same handler, hence the two lines at the end.
  QSignalBlocker quiet(spin_);
  spin_->setValue(static_cast<int>(value));
  // The label is made from the spin box's value, not from the argument, because the range may have
  // changed it: with a range of 1 to 10, setting 25 shows 10 in both places.
  text_->setText(qtext(label_(spin_->value())));
  nameForReaders(spin_, text_->text());
}

QString LabelledStepper::text() const { return text_->text(); }

QWidget* bulletRow(const std::string& symbol, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* icon = new SymbolView(symbol, 15, &Theme::indigo, row);
  // A fixed column wider than the symbol size of 15 makes the texts of successive rows start at
  // the same place, however wide each symbol is.
  icon->setFixedWidth(18);
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(new WrappingLabel(text, std::nullopt, row), 1);
  return row;
}

QWidget* folderRow(const std::string& symbol, const std::string& path, std::function<void()> remove, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(new SymbolView(symbol, 14, &Theme::fg2, row));
  auto* text = new ElidedText(Qt::ElideMiddle, 12, std::nullopt, row);
  text->setFullText(qtext(path));
  line->addWidget(text, 1);
  auto* removal = new IconButton(22, new SymbolView("minus.circle", 14, &Theme::fg2), std::move(remove), row);
  // The name is built from the full path, since the text on show may have lost its middle and two
  // folders could then look alike.
  removal->setAccessibleName(ofItem(qtext("Entfernen", "Remove"), qtext("Ordner", "folder"), text->fullText()));
  line->addWidget(removal);
  return row;
}

QWidget* stateLabel(const std::string& symbol, ThemeColor color, const QString& text, qreal size, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  // The symbol is drawn 2 larger than the text: the default text size of 12 gives a symbol of 14.
  layout->addWidget(new SymbolView(symbol, size + 2, color, row), 0, Qt::AlignVCenter);
  auto* label = new WrappingLabel(text, std::nullopt, row);
  label->setFont(Fonts::system(size));
  layout->addWidget(label, 1);
  return row;
}

void setCheckedQuietly(QAbstractButton* box, bool on) {
  // This silences every signal of the box, so whatever hangs on `toggled` is left to the caller.
  // On a segment of `SegmentedPicker` it would skip the bold font too; `setValue` is the way
  // there.
  QSignalBlocker quiet(box);
  box->setChecked(on);
}

}  // namespace murvo
