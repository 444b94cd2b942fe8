#pragma once
// Desktop notifications as the model uses them: post one with a title and a body, and learn of a click on it as
// the terminal device of the session it was about. The default does nothing, so the model runs without any.
#include <functional>
#include <optional>
#include <string>

namespace murvo {

struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> session;  // the caller's name of what a click brings to the front; none: nothing
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Called once at construction; the handler runs on the main thread.
  virtual void setClickHandler(std::function<void(const std::string& session)> handler) { (void)handler; }
  // Starts delivering notifications; what keeps them from being shown is reported once through `onError`.
  virtual void activate(std::function<void(const std::string& error)> onError) { (void)onError; }
  // Told on the main thread, each time it changes once notifications are active, whether a notification service
  // takes them; until then it counts as taking them.
  virtual void setServiceHandler(std::function<void(bool answers)> handler) { (void)handler; }
  // Shows the notification at once, with the default sound; never waits for the desktop.
  virtual void post(const Notification& notification) { (void)notification; }
};

}  // namespace murvo
