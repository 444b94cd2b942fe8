/*
 * Turns the model's machines, connections and filter into plain values for the views to draw. The
 * badge starts from a project path and asks the remote hub only when that path belongs to a
 * server. The filter bar settles first whether the filter matches a listed machine, then builds
 * one chip per machine and hands them out as chips or as menu items.
 */
#include "Skiffwatch/Views/Shared/MachinePresenter.hpp"

#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// Machine lists up to this long are shown as chips; longer ones as a menu.
constexpr std::size_t mostChips = 4;

std::string allComputers() { return L("Alle Rechner", "All computers"); }

}  // namespace

std::optional<MachineBadgeLook> machineBadge(const MachineList& machines, const RemoteHub& remote,
                                             const std::string& path) {
  if (!machines.showsBadges()) return std::nullopt;
  MachineBadgeLook look;
  look.name = machines.nameOf(path);
  look.tooltip = look.name;
  auto remotePath = RemotePath::split(path);
  look.server = remotePath.has_value();
  look.symbol = look.server ? "server.rack" : "desktopcomputer";
  // A local project leaves here with `connected` still at its default of true.
  if (!remotePath) return look;
  look.connected = remote.isConnected(remotePath->server);
  // Without a server entry the tooltip stays the bare name, even when `connected` is false.
  if (auto server = remote.server(remotePath->server)) {
    look.tooltip += " \u00b7 " + server->host;
    if (!look.connected) look.tooltip += " \u00b7 " + L("Server nicht verbunden", "Server not connected");
  }
  return look;
}

MachineFilterLook machineFilterBar(const MachineList& machineList, const PanelState& panel) {
  MachineFilterLook look;
  auto machines = machineList.all();
  const auto& filter = panel.machineFilter();
  // A filter whose machine is not in the list counts as no filter, so "All computers" is selected
  // and one entry is always marked.
  bool filterNamesMachine = false;
  for (const Machine& machine : machines) filterNamesMachine = filterNamesMachine || (filter && machine.id == *filter);
  MachineChip all{allComputers(), std::nullopt, true, !filterNamesMachine};
  std::vector<MachineChip> each;
  for (const Machine& machine : machines)
    each.push_back({machine.name, machine.id, machine.connected, filterNamesMachine && machine.id == *filter});

  // Four machines give five chips; a fifth machine switches to the menu.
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
  // Iterates over copies, so the warning sign goes into the item only and `menuLabel` keeps the
  // plain name.
  for (MachineChip chip : each) {
    if (!chip.connected) chip.label = "\u26a0\ufe0e " + chip.label;
    look.menuItems.push_back(chip);
  }
  return look;
}

}  // namespace murvo
