#pragma once
// What the developer harness drives in the running application: the model, the panel and the kept windows. The
// application's delegate provides them; the harness needs nothing else of it.
namespace murvo {

class AppModel;
class AppWindows;
class PanelController;

class AppShell {
 public:
  virtual ~AppShell() = default;
  virtual AppModel& model() = 0;
  virtual PanelController& panel() = 0;
  virtual AppWindows& windows() = 0;
};

}  // namespace murvo
