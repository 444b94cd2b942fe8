#pragma once
// What a project's own window offers the content it shows: the window's stored entry, its mode, pin and close,
// refitting to the content and settling after a drag of the content. The window manager provides it, so the content
// needs nothing else of the manager.
#include <QObject>

#include <optional>
#include <string>

#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"

namespace murvo {

struct ModelParts;

class DetachedWindowControls : public QObject {
  Q_OBJECT
 public:
  ~DetachedWindowControls() override;

  virtual std::optional<DetachedEntry> entry(const std::string& path) const = 0;
  virtual void setMode(const std::string& path, DetachedMode mode) = 0;
  virtual void togglePin(const std::string& path) = 0;
  virtual void close(const std::string& path) = 0;
  // The content appeared or changed its height: the window is refitted on the next turn.
  virtual void contentChanged(const std::string& path) = 0;
  // The user dragged the window by its content and let go: it is put back on screen where it left it.
  virtual void keepOnScreen(const std::string& path) = 0;
  virtual const ModelParts* model() const = 0;

 signals:
  void entriesChanged();
};

}  // namespace murvo
