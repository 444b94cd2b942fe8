#pragma once
// The content of a project's own window: a compact live card, its todo section or the project card, controls that
// show under the pointer and while the keys hold the window, a context menu, and dragging the window by its content.
#include <QWidget>

#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/WindowHandles.hpp"
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"

class QMenu;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace murvo {

struct ModelParts;
class DetachedWindowControls;
class DetachedProjectView;
class ElidedText;
class IconButton;
class ProgressBar;
class ProjectRow;
class StateGlyph;
class SymbolView;
class TextLabel;
class TodoSection;

// The window's three controls in a row: the mode menu, the pin button and the close button.
class DetachedControls : public QWidget {
  Q_OBJECT
 public:
  DetachedControls(DetachedProjectView& view, DetachedWindowControls& windows, const std::string& path);
  void setState(std::optional<DetachedMode> mode, bool pinned);
  IconButton* pinButton() const { return pin_; }
  IconButton* closeButton() const { return close_; }

 private:
  IconButton* modeButton_;
  SymbolView* modeSymbol_;
  IconButton* pin_;
  SymbolView* pinSymbol_;
  IconButton* close_;
};

// What lies on the top-right corner of the full card: the controls on a small card while they show (the pointer
// is over the window or the keys hold it), else the pin badge of a pinned window, else nothing.
class CardCornerOverlay : public QWidget {
  Q_OBJECT
 public:
  CardCornerOverlay(DetachedProjectView& view, DetachedWindowControls& windows, const std::string& path);
  void setState(std::optional<DetachedMode> mode, bool pinned, bool controlsShown);
  DetachedControls* controls() const { return controls_; }
  QWidget* pinBadge() const { return pinBadge_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DetachedControls* controls_;
  QWidget* pinBadge_;
  bool controlsShown_ = false;
};

class DetachedProjectView : public QWidget {
  Q_OBJECT
 public:
  DetachedProjectView(DetachedWindowControls& windows, std::string path, QWidget* parent = nullptr);

  QWidget* missingRow() const { return missing_; }
  QWidget* header() const { return header_; }
  ElidedText* name() const { return name_; }
  TextLabel* meta() const { return meta_; }
  QWidget* controls() const { return controls_; }
  QWidget* pinBadge() const { return pinBadge_; }
  QWidget* progressBar() const { return progressRow_; }
  TextLabel* progressLabel() const { return progressLabel_; }
  ElidedText* step() const { return step_; }
  // The todo section of the todos mode (none in the other modes), which edits the project's todos itself.
  TodoSection* todoList() const { return todos_; }
  QScrollArea* todoScroll() const { return todoScroll_; }
  // The project card of the full mode (none in the other modes) and the overlay on its corner.
  ProjectRow* card() const { return card_; }
  CardCornerOverlay* cardCorner() const { return corner_; }
  IconButton* pinButton() const;
  IconButton* closeButton() const;
  // The mode items, the divider, the pin item and "Close", as the context menu has them.
  QMenu* modeMenu(QWidget* parent);
  // Redraws the meta text for now; a timer calls it every 30 seconds.
  void refreshMeta();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  // The window coming to the front shows the controls and gives the first of them the focus; Escape and Ctrl+W close
  // it as its close button does.
  bool event(QEvent* event) override;
  // Tab and Shift+Tab go through the window's controls as they read.
  bool focusNextPrevChild(bool next) override;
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
  void showCard(const ProjectItem* item, bool shown);
  void placeCorner();
  // The controls show while the pointer is over the window or the keys hold it.
  void followPointer();
  bool pointerOver() const;
  bool keysHoldWindow() const;
  bool controlsShown() const;
  void takeKeyboard();
  const ProjectItem* item() const;

  DetachedWindowControls& windows_;
  const ModelParts& parts_;
  std::string path_;
  bool hover_ = false;
  bool keys_ = false;  // the keys brought the window to the front
  WindowDrag drag_;
  QVBoxLayout* column_;
  QWidget* missing_ = nullptr;
  QWidget* header_ = nullptr;
  StateGlyph* glyph_ = nullptr;
  ElidedText* name_ = nullptr;
  DetachedControls* controls_ = nullptr;
  TextLabel* meta_ = nullptr;
  QWidget* pinBadge_ = nullptr;
  QWidget* progressRow_ = nullptr;
  ProgressBar* bar_ = nullptr;
  TextLabel* progressLabel_ = nullptr;
  ElidedText* step_ = nullptr;
  QVBoxLayout* todoHolder_ = nullptr;
  TodoSection* todos_ = nullptr;
  QScrollArea* todoScroll_ = nullptr;
  QVBoxLayout* cardHolder_ = nullptr;
  ProjectRow* card_ = nullptr;
  CardCornerOverlay* corner_ = nullptr;
  QTimer* metaTimer_;
};

}  // namespace murvo
