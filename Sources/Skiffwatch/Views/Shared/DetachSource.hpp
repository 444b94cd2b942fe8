#pragma once
// `DetachSource`: lets a card of the panel be dragged out into a window of its own and offers "Detach as
// window" in its context menu.
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>
#include <string>

class QMenu;
class QMimeData;
class QWidget;

namespace murvo {

class DetachedWindows;

// Makes a project card of the panel draggable out into its own window and gives it the context item that
// detaches it (or brings its window forward). Inside a detached window a card stays as it is.
class DetachSource : public QObject {
  Q_OBJECT
 public:
  // Watches `card`, whose project is `path`; owned by the card.
  static DetachSource* attach(QWidget& card, DetachedWindows& windows, std::string path, bool detachedCopy);

  // The drag's data: the path in a type of this application that no drop target accepts.
  static QMimeData* mimeData(const std::string& path);
  static QString mimeType();
  // The card's context menu: one item, "Detach as window" or "Bring window to front".
  QMenu* contextMenu(QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DetachSource(QWidget& card, DetachedWindows& windows, std::string path);
  void startDrag();

  QWidget& card_;
  DetachedWindows& windows_;
  std::string path_;
  std::optional<QPoint> pressed_;
};

namespace Detached {

// The card's context item: bring the open window forward, or detach.
std::string detachMenuTitle(bool open);

}  // namespace Detached

}  // namespace murvo
