#include "Skiffwatch/Views/Shared/DetachSource.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

DetachSource::DetachSource(QWidget& card, DetachedWindows& windows, std::string path)
    : QObject(&card), card_(card), windows_(windows), path_(std::move(path)) {
  card.installEventFilter(this);
}

DetachSource* DetachSource::attach(QWidget& card, DetachedWindows& windows, std::string path, bool detachedCopy) {
  if (detachedCopy) return nullptr;
  return new DetachSource(card, windows, std::move(path));
}

QString DetachSource::mimeType() {
  return QStringLiteral("application/x-") + QString::fromLatin1(Brand::bundleID.data(), Brand::bundleID.size()) +
         QStringLiteral(".card");
}

QMimeData* DetachSource::mimeData(const std::string& path) {
  auto data = new QMimeData;
  data->setData(mimeType(), QByteArray::fromStdString(path));
  return data;
}

QMenu* DetachSource::contextMenu(QWidget* parent) {
  auto menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(qtext(Detached::detachMenuTitle(windows_.isOpen(path_))),
                  [&windows = windows_, path = path_] { windows.detach(path, std::nullopt); });
  return menu;
}

bool DetachSource::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &card_) return false;
  switch (event->type()) {
    // A press on the card is the start of its own drag, never one of the panel behind it; so it ends here (a
    // double click is a press too). Only the presses: the wheel goes on to the list that scrolls the cards.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        pressed_ = static_cast<QMouseEvent*>(event)->position().toPoint();
      event->accept();
      return true;
    case QEvent::MouseMove:
      if (pressed_ && (static_cast<QMouseEvent*>(event)->position().toPoint() - *pressed_).manhattanLength() >=
                          QApplication::startDragDistance()) {
        pressed_.reset();
        startDrag();
        return true;
      }
      return false;
    case QEvent::MouseButtonRelease:
      pressed_.reset();
      return false;
    case QEvent::ContextMenu:
      contextMenu(&card_)->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    default:
      return false;
  }
}

// The drop is the window manager's business: no target takes the type, and where the pointer was released
// decides whether a window opens. The card, and this source with it, may go while Qt's drag loop runs (its project
// left the list): what the drag's end needs is taken along before.
void DetachSource::startDrag() {
  DetachedWindows& windows = windows_;
  const std::string path = path_;
  windows.beginDrag(path);
  auto drag = new QDrag(&card_);
  drag->setMimeData(mimeData(path));
  drag->setPixmap(card_.grab());
  drag->exec(Qt::MoveAction);
  QPoint released = QCursor::pos();
  windows.endDrag(path, {released.x(), released.y()});
}

namespace Detached {

std::string detachMenuTitle(bool open) {
  return open ? L("Fenster nach vorn holen", "Bring window to front") : L("Als Fenster lösen", "Detach as window");
}

}  // namespace Detached

}  // namespace murvo
