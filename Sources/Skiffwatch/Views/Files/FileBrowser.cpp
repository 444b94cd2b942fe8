/*
 * Shows a project's files in a popup, either as a flat list of rows or as a folder tree, with a
 * search field above. A change of the index, the typed text or the mode leads to one refresh,
 * which derives the picker, rows, tree, hint and footer from the current state. The flat list
 * comes from an index that is loaded when the view is first shown. The tree instead reads one
 * folder at a time in the background, as folder rows and their child lists create each other on
 * unfolding. Opening, revealing and copying go through one shared set of file actions.
 */
#include "Skiffwatch/Views/Files/FileBrowser.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/Background.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using FileBrowser::Mode;

constexpr int padding = 12;
constexpr int spacing = 8;
constexpr int iconSide = 16;
constexpr int rowPadding = 3;
constexpr int chevronWidth = 10;
constexpr int lineGap = 5;
constexpr int fileGap = 6;
constexpr qreal rowRadius = 4;
constexpr qreal hoverOpacity = 0.07;
constexpr qreal popoverRadius = 10;
constexpr int spinnerSide = 12;
// The spinner has twelve steps to a turn, so one turn takes 12 × 80 = 960 ms.
constexpr int spinnerStepMs = 80;
constexpr int popoverGap = 4;
constexpr int pickerHeight = 26;
constexpr int pickerInset = 2;

// The desktop's icon for the item's type; the views' own file or folder symbol where the desktop has none.
class FileIcon : public QWidget {
 public:
  FileIcon(const std::string& path, bool folder) {
    setFixedSize(iconSide, iconSide);
    if (folder) {
      icon_ = QIcon::fromTheme(QStringLiteral("folder"));
    } else {
      // Matching by extension alone decides the type from the name, without reading the file's
      // content.
      QMimeType type = QMimeDatabase().mimeTypeForFile(qtext(path), QMimeDatabase::MatchExtension);
      // The second icon stands in when the theme lacks the exact one, such as a general text icon
      // for a source file type.
      icon_ = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    }
    symbol_ = folder ? "folder.fill" : "doc";
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // A theme without a fitting icon leaves a null icon, and the symbol is drawn instead.
    if (!icon_.isNull()) return icon_.paint(&painter, rect());
    Symbols::draw(painter, QRectF(rect()), symbol_, 12, Theme::of(this).fg2);
  }

 private:
  QIcon icon_;
  const char* symbol_;
};

// A small turning arc while something is being read.
class Spinner : public QWidget {
 public:
  Spinner() {
    setFixedSize(spinnerSide, spinnerSide);
    // The timer is a child of the spinner and stops when the spinner is deleted.
    auto timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % 12;
      update();
    });
    timer->start(spinnerStepMs);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::of(this).fg2, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, and a negative start turns clockwise: step 3
    // starts at -3 × 30 × 16 = -1440, which is -90 degrees, and the arc spans 270. The inset keeps
    // the round pen inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -step_ * 30 * 16, 270 * 16);
  }

 private:
  int step_ = 0;
};

// A hint: 11 px in the secondary colour, 8 above and below.
TextLabel* hintLabel(const QString& text = {}) {
  auto label = new TextLabel(text, &Theme::fg2);
  label->setFont(Fonts::system(11));
  label->setContentsMargins(0, spacing, 0, spacing);
  return label;
}

// The stretches on both sides keep the spinner and its text centred together.
QWidget* makeReadingLine() {
  auto line = new QWidget;
  auto layout = row(line, 6);
  layout->setContentsMargins(0, spacing, 0, spacing);
  layout->addStretch();
  layout->addWidget(new Spinner, 0, Qt::AlignVCenter);
  auto text = new TextLabel(qtext("Dateien werden gelesen …", "Reading files …"), &Theme::fg2);
  text->setFont(Fonts::system(11));
  layout->addWidget(text, 0, Qt::AlignVCenter);
  layout->addStretch();
  return line;
}

// One mode of the picker: its title, on a card while chosen; faded while the browser searches.
class ModeSegment : public FlatButton {
 public:
  // The button gets no action of its own, because the picker connects to its clicked signal.
  ModeSegment() : FlatButton({}) {
    setCheckable(true);
    // Checked one at a time, and read as radio buttons.
    setAutoExclusive(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);  // the two share the bar equally
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = Theme::of(this);
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(disabledOpacity);
    QRectF box(rect());
    if (isChecked()) {
      Shapes::fillRounded(painter, box, 5, t.card);
      Shapes::strokeRoundedInside(painter, box, 5, t.line, 0.5);
    }
    painter.setFont(Fonts::system(11, isChecked() ? QFont::DemiBold : QFont::Normal));
    painter.setPen(isChecked() ? t.fg : t.fg2);
    painter.drawText(box, Qt::AlignCenter, text());
  }
};

// Takes every item out of `column` without deleting the widgets.
void emptyLayout(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) delete item;
}

}  // namespace

// The rule for path and root decides whether the item is opened, only shown in the file manager,
// or left alone.
void FileActions::open(const std::string& path) const {
  switch (FileBrowser::opening(path, root_)) {
    case FileBrowser::Opening::open:
      workspace_.open(path);
      break;
    case FileBrowser::Opening::reveal:
      workspace_.reveal(path);
      break;
    case FileBrowser::Opening::nothing:
      break;
  }
}

void FileActions::reveal(const std::string& path) const { workspace_.reveal(path); }

void FileActions::copyPath(const std::string& path) const { workspace_.copyText(path); }

// The menu deletes itself when it closes, so the caller shows it and does not keep the pointer.
QMenu* FileActions::contextMenu(const std::string& path, QWidget* parent) const {
  auto menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu may outlive the row it was asked for: its items keep their own copy.
  menu->addAction(qtext("Öffnen", "Open"), [actions = *this, path] { actions.open(path); });
  menu->addAction(qtext("Im Dateimanager zeigen", "Show in file manager"),
                  [actions = *this, path] { actions.reveal(path); });
  menu->addAction(qtext("Pfad kopieren", "Copy path"), [actions = *this, path] { actions.copyPath(path); });
  return menu;
}

ItemRow::ItemRow(std::string path, const FileActions& actions, Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), path_(std::move(path)), actions_(actions) {}

// The menu key comes as a context menu event; Shift+F10 is its stand-in on keyboards without one.
void ItemRow::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be exactly Shift; with Ctrl added, the key goes on to the button's normal
  // handling.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    offerMenu(mapToGlobal(QPoint(0, height())));
    return event->accept();
  }
  FlatButton::keyPressEvent(event);
}

// A right-click opens the menu at the pointer, a key under the row.
void ItemRow::contextMenuEvent(QContextMenuEvent* event) {
  offerMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, height())) : event->globalPos());
}

// popup returns at once, so the menu is still open when this method ends.
void ItemRow::offerMenu(const QPoint& globalPosition) { actions_.contextMenu(path_, this)->popup(globalPosition); }

// The click action keeps its own copy of the path but refers to the caller's actions, so these
// must outlive the row.
FileRow::FileRow(const FileEntry& entry, bool showPath, int indent, const FileActions& actions, QWidget* parent)
    : ItemRow(
          entry.path, actions, [&actions, path = entry.path] { actions.open(path); }, parent),
      entry_(entry) {
  // The name may be shortened in the middle, so the tooltip gives the full path within the
  // project.
  setToolTip(qtext(entry.relativePath));
  nameForReaders(this, qtext(entry.name));
  auto layout = row(this, fileGap);
  layout->setContentsMargins(FileBrowser::fileInset(indent, showPath) + rowPadding, rowPadding, rowPadding, rowPadding);
  layout->addWidget(new FileIcon(entry.path, false), 0, Qt::AlignVCenter);
  auto texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto name = new ElidedText(Qt::ElideMiddle, 12, std::nullopt);
  name->setFullText(qtext(entry.name));
  texts->addWidget(name);
  // The folder line is for rows in the flat list; in the tree the row's position already tells the
  // folder, and the tree passes false for it.
  if (auto folder = FileBrowser::folderLine(entry); folder && showPath) {
    auto line = new ElidedText(Qt::ElideLeft, 10, &Theme::fg2);
    line->setFullText(qtext(*folder));
    texts->addWidget(line);
  }
  layout->addLayout(texts, 1);
  // An entry without a modification time gets no age label.
  if (entry.modified) {
    auto age = new RelativeTime(entry.modified, std::chrono::system_clock::now);
    age->setColor(&Theme::fg3);
    age->setFont(Fonts::system(10));
    layout->addWidget(age, 0, Qt::AlignVCenter);
  }
}

// Read back from the layout, so it stays right when the constructor's inset changes.
int FileRow::iconInset() const { return layout()->contentsMargins().left(); }

void FileRow::paintEvent(QPaintEvent*) {
  if (!hovered()) return;
  QPainter painter(this);
  // A thin tint of the text colour marks the row, so it suits light and dark themes alike.
  QColor fill = Theme::of(this).fg;
  fill.setAlphaF(hoverOpacity);
  Shapes::fillRounded(painter, QRectF(rect()), rowRadius, fill);
}

// A folder starts collapsed and reads nothing from disk; its children are created when it is first
// unfolded.
FolderRow::FolderRow(const FileEntry& entry, int depth, const FileActions& actions, QWidget* parent)
    : QWidget(parent),
      entry_(entry),
      depth_(depth),
      actions_(actions),
      line_(new ItemRow(entry.path, actions, [this] { toggle(); })),
      chevron_(new SymbolView("chevron.right", 9, &Theme::fg2)) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto line = row(line_, lineGap);
  line->setContentsMargins(FileBrowser::folderInset(depth) + rowPadding, rowPadding, rowPadding, rowPadding);
  chevron_->setFixedWidth(chevronWidth);
  line->addWidget(chevron_, 0, Qt::AlignVCenter);
  line->addWidget(new FileIcon(entry.path, true), 0, Qt::AlignVCenter);
  auto name = new ElidedText(Qt::ElideMiddle, 12, std::nullopt);
  name->setFullText(qtext(entry.name));
  line->addWidget(name, 1);
  column->addWidget(line_);
  nameLine();
}

// The chevron and its gap stand before the icon, so the icon sits 10 + 5 = 15 px to the right of
// the line's left margin.
int FolderRow::iconInset() const { return line_->layout()->contentsMargins().left() + chevronWidth + lineGap; }

// Collapsing deletes the whole subtree, including which inner folders were open; unfolding again
// reads the folder anew.
void FolderRow::toggle() {
  if (children_) {
    delete children_;
    children_ = nullptr;
  } else {
    children_ = new FolderChildren(entry_.path, depth_ + 1, actions_);
    layout()->addWidget(children_);
  }
  // Depends on children_, so it has to come after the branch above.
  chevron_->setName(children_ ? "chevron.down" : "chevron.right");
  nameLine();
}

// The folder's name and whether it is open, as the chevron shows it.
void FolderRow::nameLine() {
  QString state = expanded() ? qtext("aufgeklappt", "expanded") : qtext("zugeklappt", "collapsed");
  // Screen readers get, for example, "src, collapsed", since the chevron alone tells them nothing.
  nameForReaders(line_, qtext(entry_.name) + QStringLiteral(", ") + state);
}

// Shows a spinner row at the children's indent and starts reading the folder right away; the rows
// follow in show.
FolderChildren::FolderChildren(std::string path, int depth, const FileActions& actions, QWidget* parent)
    : QWidget(parent), depth_(depth), actions_(actions), column_(new QVBoxLayout(this)), spinner_(new QWidget) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto spinnerRow = row(spinner_, 0);
  spinnerRow->setContentsMargins(depth * FileBrowser::levelInset + 4, rowPadding, 0, rowPadding);
  spinnerRow->addWidget(new Spinner);
  spinnerRow->addStretch();
  column_->addWidget(spinner_);
  // The background work uses its own copies of path and root and touches no widget. Both callbacks
  // end in show, so the spinner disappears even when there is nothing to list.
  runInBackground(
      FileIndex::folders(), this,
      [path = std::move(path), root = actions.root()] {
        return FileBrowser::withoutSkipped(FileIndex::children(path, root));
      },
      [](FolderChildren& folder, std::vector<FileEntry>&& children) { folder.show(std::move(children)); },
      [](FolderChildren& folder) { folder.show({}); });
}

// Replaces the spinner with one row per entry, in the order given. An empty list also counts as
// loaded and is announced.
void FolderChildren::show(std::vector<FileEntry> children) {
  delete spinner_;
  spinner_ = nullptr;
  for (const FileEntry& child : children) {
    if (child.isDirectory) {
      // The folder row gets this list's own depth; it adds one level for its children when it
      // unfolds.
      column_->addWidget(new FolderRow(child, depth_, actions_));
    } else {
      column_->addWidget(new FileRow(child, false, depth_, actions_));
    }
  }
  // Set before the signal, so that receivers already find the list loaded.
  loaded_ = true;
  emit listed();
}

std::vector<FolderRow*> FolderChildren::folders() const {
  // Only direct children count: rows of an unfolded folder belong to that folder's own list.
  auto found = findChildren<FolderRow*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

std::vector<FileRow*> FolderChildren::files() const {
  auto found = findChildren<FileRow*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

FileBrowserView::FileBrowserView(std::string projectName, std::string root, Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      actions_(workspace, root),
      index_(new FileIndex(root, this)),
      query_(new QLineEdit),
      scroll_(new QScrollArea),
      flat_(new QWidget),
      flatColumn_(new QVBoxLayout(flat_)),
      treeHolder_(new QVBoxLayout),
      hint_(hintLabel()),
      reading_(makeReadingLine()),
      footer_(new TextLabel({}, &Theme::fg2)) {
  // The width is fixed, so only the height is left to adapt when the popup is fitted to a screen.
  setFixedWidth(width);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);

  auto header = new QHBoxLayout;
  auto title = new ElidedText(Qt::ElideRight, 13, std::nullopt);
  title->setFont(Fonts::system(13, QFont::DemiBold));
  title->setFullText(qtext(projectName));
  header->addWidget(title, 1);
  auto folder =
      new IconButton(24, new SymbolView("folder", 12, &Theme::fg2), [this] { actions_.open(actions_.root()); });
  folder->setHelp(qtext("Arbeitsordner im Dateimanager öffnen", "Open working folder in file manager"));
  folderButton_ = folder;
  header->addWidget(folder);
  column->addLayout(header);

  picker_ = new ModePicker([this](Mode mode) { setMode(mode); });
  column->addWidget(picker_);
  query_->setPlaceholderText(qtext("Datei suchen …", "Search files …"));
  query_->setAccessibleName(purposeOf(query_->placeholderText()));
  query_->setFont(Fonts::system(12));
  query_->setClearButtonEnabled(false);
  column->addWidget(query_);

  // Flat rows, tree, hint and reading line are stacked in one scrolled column, and refresh decides
  // which of them show. The stretch at the end keeps them at the top.
  auto content = new QWidget;
  auto contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(0);
  flatColumn_->setContentsMargins(0, 0, 0, 0);
  flatColumn_->setSpacing(0);
  contentColumn->addWidget(flat_);
  treeHolder_->setContentsMargins(0, 0, 0, 0);
  contentColumn->addLayout(treeHolder_);
  contentColumn->addWidget(hint_);
  contentColumn->addWidget(reading_);
  contentColumn->addStretch();
  scroll_->setWidget(content);
  // The content follows the width of the viewport; with the horizontal bar switched off, long
  // names are shortened instead of scrolled.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFixedHeight(listHeight);
  // The rows inside take Tab; the list itself is no stop.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // Without their own backgrounds, the list and its content let the rounded popover painted by the
  // view show through.
  scroll_->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  column->addWidget(scroll_);

  footer_->setFont(Fonts::system(10));
  footer_->setWordWrap(true);
  column->addWidget(footer_);

  // Nothing is loaded here; the refresh at the end only puts the parts into their state for an
  // index that has not been read yet.
  connect(index_, &FileIndex::changed, this, &FileBrowserView::refresh);
  connect(query_, &QLineEdit::textChanged, this, &FileBrowserView::refresh);
  refresh();
}

ModePicker::ModePicker(std::function<void(Mode)> choose, QWidget* parent) : QWidget(parent) {
  setFixedHeight(pickerHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto segments = row(this, 0);
  segments->setContentsMargins(pickerInset, pickerInset, pickerInset, pickerInset);
  // The order must match the numeric values of the modes and the order of the titles, as setLook
  // goes by position.
  for (Mode mode : {Mode::recent, Mode::tree}) {
    auto segment = new ModeSegment;
    // clicked comes from a user's click and not from setChecked, so setLook can check a segment
    // without calling choose again.
    connect(segment, &QAbstractButton::clicked, this, [choose, mode] { choose(mode); });
    segments->addWidget(segment, 1);
    segments_.append(segment);
  }
}

// Needs at least one title per segment, since at throws for a missing one. The segments exclude
// each other, so checking the chosen one unchecks the other.
void ModePicker::setLook(Mode mode, std::vector<QString> titles) {
  for (qsizetype index = 0; index < segments_.size(); ++index) {
    segments_[index]->setText(titles.at(static_cast<std::size_t>(index)));
    segments_[index]->setChecked(index == static_cast<qsizetype>(mode));
  }
  tabToChosenSegment(*this, segments_);
}

// The bar in `fill` under the segments; faded while the browser searches.
void ModePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  Shapes::fillRounded(painter, QRectF(rect()), 7, Theme::of(this).fill);
}

void FileBrowserView::setMode(Mode mode) {
  // During a search the picker is disabled and a mode change is ignored, so the mode from before
  // the search is still there afterwards.
  if (!picker_->isEnabled()) return;
  mode_ = mode;
  refresh();
}

// Reads the rows from the layout and so returns them in the order shown, whereas the map behind
// them is sorted by path.
std::vector<FileRow*> FileBrowserView::flatRows() const {
  std::vector<FileRow*> shown;
  for (int i = 0; i < flatColumn_->count(); ++i)
    if (auto fileRow = qobject_cast<FileRow*>(flatColumn_->itemAt(i)->widget())) shown.push_back(fileRow);
  return shown;
}

// Works everything out from the query, the mode and the index and keeps no record of what changed,
// so any signal may call it at any time.
void FileBrowserView::refresh() {
  std::string query = query_->text().toStdString();
  bool searching = FileBrowser::searching(query);
  picker_->setEnabled(!searching);
  picker_->setLook(mode_, {qtext("Zuletzt geändert", "Recently changed"), qtext("Ordner", "Folders")});

  // The entries are passed as pointers and used only during this call, so a later change of the
  // index does not matter to them.
  showFlatRows(FileBrowser::flatRows(index_->files(), mode_, query));
  bool tree = FileBrowser::showsTree(mode_, query);
  // An existing tree is left alone, so news from the index does not collapse the folders the user
  // has opened. Once the tree is no longer wanted it is deleted, and its open folders are
  // forgotten.
  if (tree && !tree_) {
    tree_ = new FolderChildren(actions_.root(), 0, actions_);
    treeHolder_->addWidget(tree_);
  } else if (!tree && tree_) {
    delete tree_;
    tree_ = nullptr;
  }
  std::optional<std::string> hint = FileBrowser::emptyHint(index_->files(), index_->loading(), mode_, query);
  hint_->setVisible(hint.has_value());
  hint_->setText(qtext(hint.value_or("")));
  reading_->setVisible(FileBrowser::showsReadingLine(index_->loading(), mode_, query));
  footer_->setText(qtext(FileBrowser::footer(index_->truncated())));
}

// Rows are kept by path: typing only adds the new matches and drops the old ones.
void FileBrowserView::showFlatRows(const std::vector<const FileEntry*>& entries) {
  // Only the layout's items go; the row widgets stay alive in rows_ and are added again in the new
  // order.
  emptyLayout(flatColumn_);
  std::map<std::string, FileRow*> kept;
  for (const FileEntry* entry : entries) {
    auto existing = rows_.find(entry->path);
    FileRow* fileRow;
    // The whole entry must be equal, not just the path: a file with a new modification time gets a
    // new row, and its old one is deleted below.
    if (existing != rows_.end() && existing->second->entry() == *entry) {
      fileRow = existing->second;
      // Reused rows leave the old map, so what remains at the end is exactly what no longer
      // matches. With rows a, b and c and new matches b and d, b is kept, d is created, and a and
      // c are deleted.
      rows_.erase(existing);
    } else {
      fileRow = new FileRow(*entry, true, 0, actions_, flat_);
    }
    flatColumn_->addWidget(fileRow);
    // A widget added to a parent that is already visible starts out hidden.
    fileRow->show();
    kept.emplace(entry->path, fileRow);
  }
  for (auto& [path, unused] : rows_) delete unused;
  rows_ = std::move(kept);
  // An empty list is hidden, so that it takes no room above the tree or the hint.
  flat_->setVisible(!rows_.empty());
}

// A browser reads the project once, when it is first shown; a scan that already ran or runs is not repeated.
void FileBrowserView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag matters for a project without files: its index stays empty, and without the flag each
  // showing would read it again.
  if (!scanned_ && !index_->loading() && index_->files().empty()) index_->load();
  scanned_ = true;
}

// Tab goes through the controls as they read, into a folder's rows right after the folder, and the list scrolls to
// the row it reaches.
bool FileBrowserView::focusNextPrevChild(bool next) {
  // When the reading-order step reports that it moved nothing, Qt's own order takes over.
  return moveFocusInReadingOrder(*this, next) || QWidget::focusNextPrevChild(next);
}

void FileBrowserView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Theme& t = Theme::of(this);
  Shapes::fillRounded(painter, QRectF(rect()), popoverRadius, t.pop);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), popoverRadius, t.edge, 0.5);
}

// A popup closes on a click outside it and then deletes itself, so it needs no parent and nobody
// else may delete it later.
FileBrowserPopover::FileBrowserPopover(const std::string& projectName, const std::string& root, Workspace& workspace)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      browser_(new FileBrowserView(projectName, root, workspace)) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new Themed(browser_));
}

void FileBrowserPopover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The mask is made for one size and has to follow each resize, such as the shortening for a low
  // screen.
  setMask(Shapes::roundedRegion(size(), popoverRadius));
}

FileBrowserPopover* FileBrowserPopover::open(const std::string& projectName, const std::string& root, QWidget* anchor,
                                             Workspace& workspace) {
  auto popover = new FileBrowserPopover(projectName, root, workspace);
  // The size must be known before the place is worked out from it.
  popover->adjustSize();
  // The popup opens 4 px below its anchor, or at the pointer when there is none.
  QPoint below = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + popoverGap)) : QCursor::pos();
  // A point outside all screens gives null, and the primary screen is used instead.
  QScreen* screen = QGuiApplication::screenAt(below);
  if (!screen) screen = QGuiApplication::primaryScreen();
  QRect frame(below, popover->size());
  if (screen) {
    QRect visible = screen->availableGeometry();
    WindowPlacement::shortenToFit(*popover, visible);
    // Shortening may have changed the height, so the frame takes the new size before its position
    // is limited.
    frame.setSize(popover->size());
    // On a screen from 0 to 1919, a popup 300 px wide may start between 0 and 1619, so an anchor
    // at 1800 moves it to 1619. The max keeps the upper limit from falling below the lower one,
    // which std::clamp requires; a popup that is too large starts at the screen's edge.
    frame.moveLeft(std::clamp(frame.left(), visible.left(), std::max(visible.left(), visible.right() - frame.width())));
    // With too little room below, the popup moves up and may cover its anchor.
    frame.moveTop(std::clamp(frame.top(), visible.top(), std::max(visible.top(), visible.bottom() - frame.height())));
  }
  popover->move(frame.topLeft());
  if (anchor) nameAfterOpener(*popover, *anchor);
  popover->show();
  return popover;
}

}  // namespace murvo
