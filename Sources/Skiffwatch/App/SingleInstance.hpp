#pragma once
// One application per user: the running one holds a lock on a file in a folder of the user's own for its whole run
// and listens on a socket beside it; a later start that finds the lock taken asks it to show its panel and ends,
// however busy the running one is. The socket is a plain Unix socket served from the main loop: the program needs
// no network library for it.
#include <functional>
#include <map>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

namespace murvo {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Claim {
    ours,         // this process is the one instance (until this object goes)
    taken,        // another instance runs
    foreign,      // the lock or its folder belongs to another user: the application runs without the guard
    unavailable,  // the lock file cannot be opened: the application runs without the guard
  };

  ~SingleInstance() override;

  // The folder of the lock and the socket: "$XDG_RUNTIME_DIR", else "dunmerrow-murvo-<user id>" in the temporary
  // folder, which `claim` makes (0700) and uses only while it belongs to this user and no one else may enter it.
  static QString folder();
  // "dunmerrow-murvo" in the folder, and the lock beside it ("dunmerrow-murvo.lock").
  static QString socketPath();
  static QString lockPath();

  // Takes the lock without waiting; it is held until this object is destroyed (or the process ends).
  Claim claim();
  // True when the running instance answered and was asked to show its panel.
  static bool askRunningInstanceToShow();

  // Starts listening; `onShow` runs on the main thread for every later start. A socket left there belongs to an
  // instance that ended (this one holds the lock) and is replaced. False when listening failed.
  bool listen(std::function<void()> onShow);

 private:
  // A later start being served: what it sent so far, and the watch on its socket.
  struct Caller {
    QByteArray received;
    std::unique_ptr<QSocketNotifier> readable;
  };

  void acceptCallers();
  void serve(int caller);
  void hangUp(int caller);

  int lockFile_ = -1;
  int server_ = -1;
  std::unique_ptr<QSocketNotifier> incoming_;
  std::map<int, Caller> callers_;
  std::function<void()> onShow_;
};

}  // namespace murvo
