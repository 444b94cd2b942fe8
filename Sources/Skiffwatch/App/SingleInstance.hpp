#pragma once
// One application per user: the first one listens on a socket in the user's runtime folder; a later start
// asks it to show its panel and then ends.
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;

namespace murvo {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The socket's path: "$XDG_RUNTIME_DIR/dunmerrow-murvo", else one in the temporary folder named by the user id.
  static QString socketPath();

  // True when another instance answered and was asked to show its panel.
  static bool askRunningInstanceToShow();

  // Starts listening; `onShow` runs on the main thread for every later start. A socket left by a crashed
  // instance is replaced. False when listening failed (the application then runs without the guard).
  bool listen(std::function<void()> onShow);

 private:
  QLocalServer* server_ = nullptr;
};

}  // namespace murvo
