#include "Skiffwatch/Views/Shared/MachinePresenter.hpp"

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// Machine lists up to this long are shown as chips; longer ones as a menu.
constexpr std::size_t mostChips = 4;

std::string allComputers() { return L("Alle Rechner", "All computers"); }

}  // namespace

std::optional<MachineBadgeLook> machineBadge(const AppModel& model, const std::string& path) {
  if (!model.machines().showsBadges()) return std::nullopt;
  MachineBadgeLook look;
  look.name = model.machines().nameOf(path);
  look.tooltip = look.name;
  auto remote = RemotePath::split(path);
  look.server = remote.has_value();
  look.symbol = look.server ? "server.rack" : "desktopcomputer";
  if (!remote) return look;
  look.connected = model.remote().isConnected(remote->server);
  if (auto server = model.remote().server(remote->server)) {
    look.tooltip += " \u00b7 " + server->host;
    if (!look.connected) look.tooltip += " \u00b7 " + L("Server nicht verbunden", "Server not connected");
  }
  return look;
}

MachineFilterLook machineFilterBar(const AppModel& model) {
  MachineFilterLook look;
  auto machines = model.machines().all();
  const auto& filter = model.panel().machineFilter();
  bool filterNamesMachine = false;
  for (const Machine& machine : machines) filterNamesMachine = filterNamesMachine || (filter && machine.id == *filter);
  MachineChip all{allComputers(), std::nullopt, true, !filterNamesMachine};
  std::vector<MachineChip> each;
  for (const Machine& machine : machines)
    each.push_back({machine.name, machine.id, machine.connected, filterNamesMachine && machine.id == *filter});

  if (machines.size() <= mostChips) {
    look.chips.push_back(all);
    look.chips.insert(look.chips.end(), each.begin(), each.end());
    return look;
  }
  look.menu = true;
  look.menuLabel = allComputers();
  for (const MachineChip& chip : each)
    if (chip.selected) look.menuLabel = chip.label;
  look.menuItems.push_back(all);
  for (MachineChip chip : each) {
    if (!chip.connected) chip.label = "\u26a0\ufe0e " + chip.label;
    look.menuItems.push_back(chip);
  }
  return look;
}

}  // namespace murvo
