/*
 * Keeps at most one small window per project path, together with a stored entry holding its mode,
 * place and pin. Detaching, restoring and the windows' own controls change the entries; a real
 * change is written to the settings and then announced by entriesChanged. The screen position goes
 * through one clamping step, and the height follows the content whenever its layout settles. The
 * model has to be set before windows are restored, since nothing opens without one and restoring
 * runs only once. While the displays change, moves are not saved, and the windows are placed from
 * the frames noted at the start.
 */
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"

#include <QApplication>
#include <QDrag>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Views/Controls/LanguageHost.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Detached/DetachedProjectView.hpp"
#include "WayfellCore/Brand.hpp"

namespace murvo {

namespace {

// The main panel's window, recognised by its object name among the application's windows.
const char* const mainPanelName = "WayfellPanel";

// A hidden panel counts as none, so callers then fall back to the screen or leave the focus alone.
QWidget* visibleMainPanel() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String(mainPanelName) && window->isVisible()) return window;
  return nullptr;
}

// Trailing slashes go first, so "/work/demo/" gives "demo".
QString lastComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole string is the
  // name.
  return qtext(trimmed.substr(trimmed.find_last_of('/') + 1));
}

}  // namespace

DetachedPanel::DetachedPanel(std::string path, QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      path_(std::move(path)),
      content_(content) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_AlwaysShowToolTips);  // shown on hover, though the window is seldom the active one
  setObjectName(QStringLiteral("DetachedPanel"));
  setWindowTitle(QString::fromStdString(std::string(Brand::name)) + QStringLiteral(" \u2013 ") + lastComponent(path_));
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout must not force its own minimum size on the window, because the manager's fit sets
  // the size.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(content_);
  resize(Detached::placementWidth, Detached::smallestPlacedHeight);
}

// The base class handles the event before the signal goes out, as the manager answers it by
// refitting and may resize this very window.
bool DetachedPanel::event(QEvent* event) {
  bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) emit contentLaidOut();
  return handled;
}

// Reports a move whatever caused it; the manager decides whether the new place is worth saving.
void DetachedPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  emit moved();
}

// The mask has a fixed size of its own, so it is rebuilt on each resize; an old one would cut off
// a window that has grown.
void DetachedPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setMask(Shapes::roundedRegion(size(), cornerRadius));
}

DetachedWindowManager::Options DetachedWindowManager::applicationOptions() {
  Options options;
  // Only the presence of the variable counts: set to "0" it turns snapshot mode on as well.
  options.snapshotMode = std::getenv("WAYFELL_SNAPSHOT") != nullptr;
  return options;
}

DetachedWindowManager::DetachedWindowManager(Options options)
    : options_(std::move(options)),
      settings_(options_.preferencesFile.isEmpty() ? QSettings().fileName() : options_.preferencesFile,
                QSettings::IniFormat) {
  dragLimit_.setSingleShot(true);
  dragLimit_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(Detached::longestDrag));
  // The start is cleared before the cancel, so an endDrag that follows finds no running drag and
  // detaches nothing.
  connect(&dragLimit_, &QTimer::timeout, this, [this] {
    dragStart_.reset();
    QDrag::cancel();
  });
  displayWatch_ = std::make_unique<DisplayWatch>([this] { displaysBeginToChange(); }, [this] { keepOnDisplays(); },
                                                 [this] { displaysChanged(); });
}

// The windows have no parent widget, so the manager deletes them itself. The entries stay stored
// for the next start. Closed windows that are already gone read as null here, and deleting null
// does nothing.
DetachedWindowManager::~DetachedWindowManager() {
  for (auto& [path, panel] : panels_) delete panel;
  for (const QPointer<DetachedPanel>& closed : closing_) delete closed.data();
}

void DetachedWindowManager::setModel(const ModelParts* model) { model_ = model; }

const ModelParts* DetachedWindowManager::model() const { return model_; }

// Returns a copy, which stays valid when the list changes afterwards.
std::optional<DetachedEntry> DetachedWindowManager::entry(const std::string& path) const {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const DetachedEntry& e) { return e.path == path; });
  if (found == entries_.end()) return std::nullopt;
  return *found;
}

DetachedPanel* DetachedWindowManager::panel(const std::string& path) const {
  auto found = panels_.find(path);
  return found == panels_.end() ? nullptr : found->second;
}

// The result points into the model's own list, so use it at once and do not keep it. It is null
// without a model or for an unknown path.
const ProjectItem* DetachedWindowManager::project(const std::string& path) const {
  if (!model_) return nullptr;
  const std::vector<ProjectItem>& items = model_->projects.items();
  auto found = std::find_if(items.begin(), items.end(), [&](const ProjectItem& item) { return item.path == path; });
  return found == items.end() ? nullptr : &*found;
}

// An open window is only brought forward, and moved first when a drop point is given. Otherwise
// the project must be known to the model; its new entry starts unpinned, in the mode chosen for
// the project.
void DetachedWindowManager::detach(const std::string& path, std::optional<Point> at) {
  if (DetachedPanel* open = panel(path)) {
    if (at) place(*open, path, Detached::dropTopLeft({at->x, at->y}));
    open->show();
    open->raise();
    return;
  }
  const ProjectItem* item = project(path);
  if (!item) return;
  DetachedMode mode = Detached::initialMode(*item);
  QPoint topLeft = at ? Detached::dropTopLeft({at->x, at->y}) : defaultTopLeft(Detached::width(mode));
  // An entry may exist without an open window; removing it keeps one entry per path.
  std::erase_if(entries_, [&](const DetachedEntry& e) { return e.path == path; });
  entries_.push_back({path, mode, static_cast<double>(topLeft.x()), static_cast<double>(topLeft.y()), false});
  save();
  emit entriesChanged();
  // The entry is already in the list at this point, because place looks up the mode there to find
  // the width.
  open(entries_.back());
}

// The visible main panel is the reference, else the primary screen's free area; with neither, the
// rectangle stays empty.
QPoint DetachedWindowManager::defaultTopLeft(int width) const {
  QRect reference;
  if (QWidget* mainPanel = visibleMainPanel()) {
    reference = mainPanel->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    reference = screen->availableGeometry();
  }
  return Detached::defaultTopLeft(reference, model_ && model_->panel.dockedLeft(), panels_.size(), width);
}

QRect DetachedWindowManager::clamped(const QRect& rect) const {
  std::vector<QRect> visible;
  for (QScreen* screen : QGuiApplication::screens()) visible.push_back(screen->availableGeometry());
  std::optional<QRect> main;
  if (QScreen* primary = QGuiApplication::primaryScreen()) main = primary->availableGeometry();
  return Detached::clamped(rect, visible, main);
}

void DetachedWindowManager::open(const DetachedEntry& entry) {
  // Opening twice for one path would overwrite the map's only pointer to the first window.
  if (!model_ || panels_.contains(entry.path)) return;
  // The handlers below outlive the entry passed in, so they capture a copy of the path.
  std::string path = entry.path;
  auto content = new LanguageHost(model_->panel.context(),
                                  [this, path] { return new Themed(new DetachedProjectView(*this, path)); });
  connect(content, &LanguageHost::remade, this, [this, path] { contentChanged(path); });
  auto panel = new DetachedPanel(entry.path, content);
  panels_[entry.path] = panel;
  // The sessions present now seed the automatic closing: a window opened on an idle project stays
  // until a session has been seen and has ended.
  if (const ProjectItem* item = project(entry.path)) {
    wasRunning_[entry.path] = !item->sessions.empty();
  } else {
    wasRunning_.erase(entry.path);
  }
  // Placing comes before the moved signal is connected; place saves the result itself.
  place(*panel, entry.path, QPoint(qRound(entry.x), qRound(entry.top)));
  panel->show();
  panel->raise();
  options_.onShown(*panel);
  QPointer<DetachedPanel> watched(panel);
  // Moves made while the displays change are not the user's choice and must not overwrite the
  // stored place.
  connect(panel, &DetachedPanel::moved, this, [this, watched] {
    if (watched && !displayWatch_->changing()) savePlace(*watched);
  });
  connect(panel, &DetachedPanel::contentLaidOut, this, [this, watched] {
    if (watched) fit(*watched, watched->path());
  });
}

// Works in two steps: a provisional frame at the mode's width brings the window onto a screen,
// then fit gives it the height of its content. Only the final frame is noted and saved.
void DetachedWindowManager::place(DetachedPanel& panel, const std::string& path, QPoint topLeft) {
  std::optional<DetachedEntry> saved = entry(path);
  int width = saved ? Detached::width(saved->mode) : Detached::placementWidth;
  int height = std::max(panel.height(), Detached::smallestPlacedHeight);
  panel.setGeometry(clamped(QRect(topLeft, QSize(width, height))));
  fit(panel, path);
  chosen(panel);
  savePlace(panel);
}

// Goes through update, so a window that has not really moved causes no write and no signal.
void DetachedWindowManager::savePlace(const DetachedPanel& panel) {
  QRect frame = panel.geometry();
  update(panel.path(), [&](DetachedEntry& e) {
    e.x = frame.x();
    e.top = frame.y();
  });
}

// The user or the application put the window here: while the displays change, it goes back to this place.
void DetachedWindowManager::chosen(const DetachedPanel& panel) {
  if (displayWatch_->changing()) restingFrames_[panel.path()] = panel.geometry();
}

// The window is as high as its content needs at the mode's width; its top-left corner stays.
void DetachedWindowManager::fit(DetachedPanel& panel, const std::string& path) {
  QWidget* content = panel.content();
  if (!content) return;
  std::optional<DetachedEntry> saved = entry(path);
  // Pending layout changes are applied first, as the size hints read below could otherwise be out
  // of date.
  if (content->layout()) content->layout()->activate();
  int width = saved ? Detached::width(saved->mode) : content->sizeHint().width();
  // Content with wrapping text gets higher as it gets narrower, so its height is asked for at the
  // target width.
  int fitting = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  int height = std::max(fitting, Detached::smallestHeight);
  QRect frame = clamped(QRect(panel.geometry().topLeft(), QSize(width, height)));
  // Setting the frame can cause another layout request, which leads back here; skipping an equal
  // frame ends that circle.
  if (frame != panel.geometry()) panel.setGeometry(frame);
}

void DetachedWindowManager::contentChanged(const std::string& path) {
  if (!panel(path)) return;
  // The window is looked up again by path on the next turn, since it may have been closed in the
  // meantime.
  QTimer::singleShot(0, this, [this, path] {
    if (DetachedPanel* open = panel(path)) fit(*open, path);
  });
}

// Applies the change to a copy and compares: only a real difference is stored, saved and
// announced. An unknown path is ignored.
void DetachedWindowManager::update(const std::string& path, const std::function<void(DetachedEntry&)>& change) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const DetachedEntry& e) { return e.path == path; });
  if (found == entries_.end()) return;
  DetachedEntry changed = *found;
  change(changed);
  if (changed == *found) return;
  *found = changed;
  save();
  emit entriesChanged();
}

// The entry changes first because fit reads the new mode's width from it.
void DetachedWindowManager::setMode(const std::string& path, DetachedMode mode) {
  update(path, [&](DetachedEntry& e) { e.mode = mode; });
  if (DetachedPanel* open = panel(path)) fit(*open, path);
}

void DetachedWindowManager::togglePin(const std::string& path) {
  update(path, [](DetachedEntry& e) { e.pinned = !e.pinned; });
}

// Forgets the project's entry as well as its window, so it also works for an entry that has no
// open window.
void DetachedWindowManager::close(const std::string& path) {
  if (DetachedPanel* open = panel(path)) {
    // The window leaves the map and loses its connections before it is hidden, so no late move or
    // layout signal reaches the manager.
    panels_.erase(path);
    disconnect(open, nullptr, this, nullptr);
    // The keys go back to the panel rather than to no window at all.
    QWidget* mainPanel = open->isActiveWindow() ? visibleMainPanel() : nullptr;
    // A hidden window is no longer active, which is why the active state was read before this.
    open->hide();
    if (mainPanel) mainPanel->activateWindow();
    open->deleteLater();  // the close button that asked for it may still be handling its click
    std::erase_if(closing_, [](const QPointer<DetachedPanel>& closed) { return closed.isNull(); });
    closing_.emplace_back(open);
  }
  std::erase_if(entries_, [&](const DetachedEntry& e) { return e.path == path; });
  wasRunning_.erase(path);
  stoppedSince_.erase(path);
  save();
  emit entriesChanged();
}

// Writes the complete list each time and syncs at once instead of waiting for the settings' own
// delayed write.
void DetachedWindowManager::save() {
  if (options_.snapshotMode) return;
  settings_.setValue(QString::fromLatin1(Detached::preferencesKey),
                     QByteArray::fromStdString(Detached::encode(entries_)));
  settings_.sync();
}

void DetachedWindowManager::restore() {
  if (restored_) return;
  restored_ = true;
  if (options_.snapshotMode) return;
  QVariant stored = settings_.value(QString::fromLatin1(Detached::preferencesKey));
  if (!stored.isValid()) return;
  std::optional<std::vector<DetachedEntry>> decoded = Detached::decode(stored.toByteArray().toStdString());
  // Stored data that cannot be decoded leaves the entries as they are and opens nothing.
  if (!decoded) return;
  entries_ = std::move(*decoded);
  emit entriesChanged();
  // Runs over a copy, as opening a window updates the entries and emits signals. A window opens
  // even if the model does not know its project.
  for (const DetachedEntry& saved : std::vector<DetachedEntry>(entries_)) open(saved);
}

// Closes windows whose sessions have ended. With the 15-second limit, a first idle tick at 100 s
// notes that time; a tick at 114 s keeps the window and one at 115 s closes it. A session seen in
// between clears the note, and the wait starts over.
void DetachedWindowManager::tick() {
  if (!model_ || entries_.empty()) return;
  auto now = options_.clock();
  // Close removes entries from the list, so the loop needs its own copy.
  for (const DetachedEntry& saved : std::vector<DetachedEntry>(entries_)) {
    const ProjectItem* item = project(saved.path);
    if (!item) continue;
    if (!item->sessions.empty()) {
      wasRunning_[saved.path] = true;
      stoppedSince_.erase(saved.path);
      continue;
    }
    auto running = wasRunning_.find(saved.path);
    if (running == wasRunning_.end() || !running->second || saved.pinned) continue;
    // try_emplace keeps the time of the first idle tick; overwriting it each time would never let
    // the wait end.
    auto since = stoppedSince_.try_emplace(saved.path, now).first->second;
    if (now - since >= Detached::closeAfterSessionsEnded) close(saved.path);
  }
}

// Does not save by itself: an actual move reaches savePlace through the moved signal.
void DetachedWindowManager::keepOnScreen(const std::string& path) {
  if (DetachedPanel* open = panel(path)) {
    open->setGeometry(clamped(open->geometry()));
    chosen(*open);
  }
}

void DetachedWindowManager::displaysBeginToChange() {
  restingFrames_.clear();
  for (const auto& [path, open] : panels_) restingFrames_[path] = open->geometry();
}

// The window manager pushes windows onto what each step of a change leaves of the displays, to no place of
// anybody's choice: each window is clamped from where it rests, at the size it has now. A step that leaves that
// place on a display again brings the window back to it.
void DetachedWindowManager::keepOnDisplays() {
  for (const auto& [path, resting] : restingFrames_)
    if (DetachedPanel* open = panel(path)) open->setGeometry(clamped(QRect(resting.topLeft(), open->size())));
}

// The change is over: where the windows are shown is where they rest now, and that place is saved.
void DetachedWindowManager::displaysChanged() {
  restingFrames_.clear();
  // Saving emits entriesChanged, whose receivers may open or close windows, so the loop runs over
  // a copy of the map.
  for (const auto& [path, open] : std::map(panels_)) savePlace(*open);
}

// A card drag runs in Qt's own drag loop; a drag held longer than a minute is cancelled and detaches nothing.
void DetachedWindowManager::beginDrag(const std::string&) {
  dragStart_ = options_.clock();
  dragLimit_.start();
}

void DetachedWindowManager::endDrag(const std::string& path, Point at) {
  // No start time means that the time limit has already cancelled the drag.
  if (!dragStart_) return;
  dragStart_.reset();
  dragLimit_.stop();
  QPointer<DetachedWindowManager> self(this);
  // Detaching waits for the next turn, when the caller has returned; a drop inside the visible
  // main panel changes nothing.
  QTimer::singleShot(0, this, [self, path, at] {
    if (!self) return;
    QWidget* mainPanel = visibleMainPanel();
    if (mainPanel && mainPanel->frameGeometry().contains(QPoint(at.x, at.y))) return;  // dropped back on the panel
    self->detach(path, at);
  });
}

}  // namespace murvo
