#pragma once
// Keeping the machines apart once servers are enabled: `MachineBadge` (the machine a project lives on, orange while
// its server is not connected), `ServerBadge` (the same for a project item) and `MachineFilterBar` (chips, or one
// menu for many machines, that set the model's machine filter). They draw what MachinePresenter says and redraw
// when the model's configuration, filter or the hub's statuses change.
#include <QWidget>

#include <optional>
#include <string>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Shared/MachinePresenter.hpp"

class QHBoxLayout;

namespace murvo {

class MachineList;
class PanelState;
class RemoteHub;

class MachineBadge : public QWidget {
  Q_OBJECT
 public:
  // `compact`: the symbol alone.
  MachineBadge(const MachineList& machines, const RemoteHub& remote, std::string path, bool compact,
               QWidget* parent = nullptr);
  const std::optional<MachineBadgeLook>& look() const { return look_; }
  // For a view that shows another project in the same place.
  void setPath(std::string path);
  // The badge shows while it has something to say and its owner leaves it the place (a row under the pointer
  // shows its buttons there instead).
  void setMayShow(bool may);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void showLook();

  const MachineList& machines_;
  const RemoteHub& remote_;
  std::string path_;
  bool compact_;
  std::optional<MachineBadgeLook> look_;
  bool mayShow_ = true;
};

class ServerBadge : public MachineBadge {
  Q_OBJECT
 public:
  ServerBadge(const MachineList& machines, const RemoteHub& remote, const ProjectItem& item, QWidget* parent = nullptr)
      : MachineBadge(machines, remote, item.path, false, parent) {}
};

class MachineFilterBar : public QWidget {
  Q_OBJECT
 public:
  MachineFilterBar(const MachineList& machines, PanelState& panel, const RemoteHub& remote, QWidget* parent = nullptr);
  const MachineFilterLook& look() const { return look_; }

 private:
  void refresh();

  const MachineList& machines_;
  PanelState& panel_;
  QHBoxLayout* row_;
  MachineFilterLook look_;
  bool built_ = false;
};

}  // namespace murvo
