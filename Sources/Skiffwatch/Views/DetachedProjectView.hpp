#pragma once
// The content of a project's own window (a compact live card in three modes, hover controls, a context menu,
// dragging the window by its content) and `DetachSource`, which lets a card of the panel be dragged out into
// such a window and offers "Detach as window" in its context menu.
#include <QWidget>

#include <string>
#include <vector>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Views/DetachedPresenter.hpp"

class QMenu;
class QMimeData;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace murvo {

class DetachedWindowManager;
class ElidedText;
class IconButton;
class ProgressBar;
class StateGlyph;
class SymbolView;
class TextLabel;

class DetachedProjectView : public QWidget {
  Q_OBJECT
 public:
  DetachedProjectView(DetachedWindowManager& windows, std::string path, QWidget* parent = nullptr);

  QWidget* missingRow() const { return missing_; }
  QWidget* header() const { return header_; }
  ElidedText* name() const { return name_; }
  TextLabel* meta() const { return meta_; }
  QWidget* controls() const { return controls_; }
  QWidget* pinBadge() const { return pinBadge_; }
  QWidget* progressBar() const { return progressRow_; }
  TextLabel* progressLabel() const { return progressLabel_; }
  ElidedText* step() const { return step_; }
  QWidget* todoList() const { return todos_; }
  QScrollArea* todoScroll() const { return todoScroll_; }
  IconButton* pinButton() const { return pin_; }
  IconButton* closeButton() const { return close_; }
  // The mode items, the divider, the pin item and "Close", as the context menu has them.
  QMenu* modeMenu(QWidget* parent);
  // Redraws the meta text for now; a timer calls it every 30 seconds.
  void refreshMeta();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void buildHeader();
  void buildMissingRow();
  void buildProgress();
  void refresh();
  void showTodos(const ProjectItem* item, bool shown);
  const ProjectItem* item() const;

  DetachedWindowManager& windows_;
  AppModel& model_;
  std::string path_;
  bool hover_ = false;
  std::optional<QPoint> pressed_;
  bool dragging_ = false;
  QVBoxLayout* column_;
  QWidget* missing_ = nullptr;
  QWidget* header_ = nullptr;
  StateGlyph* glyph_ = nullptr;
  ElidedText* name_ = nullptr;
  QWidget* controls_ = nullptr;
  IconButton* modeButton_ = nullptr;
  SymbolView* modeSymbol_ = nullptr;
  IconButton* pin_ = nullptr;
  SymbolView* pinSymbol_ = nullptr;
  IconButton* close_ = nullptr;
  TextLabel* meta_ = nullptr;
  QWidget* pinBadge_ = nullptr;
  QWidget* progressRow_ = nullptr;
  ProgressBar* bar_ = nullptr;
  TextLabel* progressLabel_ = nullptr;
  ElidedText* step_ = nullptr;
  QWidget* todos_ = nullptr;
  QScrollArea* todoScroll_ = nullptr;
  QWidget* todoHolder_ = nullptr;
  std::optional<std::vector<TodoItem>> shownTodos_;
  QTimer* metaTimer_;
};

// Makes a project card of the panel draggable out into its own window and gives it the context item that
// detaches it (or brings its window forward). Inside a detached window a card stays as it is.
class DetachSource : public QObject {
  Q_OBJECT
 public:
  // Watches `card`, whose project is `path`; owned by the card.
  static DetachSource* attach(QWidget& card, AppModel& model, std::string path, bool detachedCopy);

  // The drag's data: the path in a type of this application that no drop target accepts.
  static QMimeData* mimeData(const std::string& path);
  static QString mimeType();
  // The card's context menu: one item, "Detach as window" or "Bring window to front".
  QMenu* contextMenu(QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DetachSource(QWidget& card, AppModel& model, std::string path);
  void startDrag();

  QWidget& card_;
  AppModel& model_;
  std::string path_;
  std::optional<QPoint> pressed_;
};

}  // namespace murvo
