#pragma once
// What the machine badges and the machine filter bar show, as pure functions of the model: which machine a
// project lives on and whether it is reachable, and the chips (or the menu) that choose the machine filter.
#include <optional>
#include <string>
#include <vector>

namespace murvo {

class MachineList;
class PanelState;
class RemoteHub;

struct MachineBadgeLook {
  bool server = false;    // the server symbol, else this computer's
  std::string symbol;     // "server.rack" or "desktopcomputer"
  std::string name;       // the machine's name (hidden in the compact badge)
  bool connected = true;  // false: drawn in orange
  std::string tooltip;

  friend bool operator==(const MachineBadgeLook&, const MachineBadgeLook&) = default;
};

// The badge of a project path; nothing while badges are not shown (one machine, or a filter on one machine).
std::optional<MachineBadgeLook> machineBadge(const MachineList& machines, const RemoteHub& remote,
                                             const std::string& path);

struct MachineChip {
  std::string label;
  std::optional<std::string> id;  // none: all machines
  bool connected = true;
  bool selected = false;

  friend bool operator==(const MachineChip&, const MachineChip&) = default;
};

struct MachineFilterLook {
  // Up to four machines: chips ("All computers" first). Five or more: one menu, labelled with the chosen
  // machine, whose items are "All computers" and then every machine ("⚠︎ " before one not connected).
  bool menu = false;
  std::vector<MachineChip> chips;
  std::string menuLabel;
  std::vector<MachineChip> menuItems;

  friend bool operator==(const MachineFilterLook&, const MachineFilterLook&) = default;
};

MachineFilterLook machineFilterBar(const MachineList& machines, const PanelState& panel);

}  // namespace murvo
