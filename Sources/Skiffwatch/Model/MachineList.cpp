/*
 * Answers questions about machines by handing the current configuration, server hub and filter to
 * the free functions of Machines. These are fetched anew on each call, so changes show at once;
 * only the local name is kept.
 */
#include "Skiffwatch/Model/MachineList.hpp"

#include "Skiffwatch/Model/Machines.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

// Later changes to the host name don't reach localName_.
MachineList::MachineList(ModelContext& context, Hands hands)
    : context_(context), hands_(std::move(hands)), localName_(machineDisplayName(givenHostName(), Paths::isDemo())) {}

std::vector<Machine> MachineList::all() const {
  return murvo::machines(localName_, context_.config().servers, hands_.remote());
}

bool MachineList::multiple() const { return murvo::multipleMachines(context_.config().servers); }

std::string MachineList::nameOf(const std::string& path) const {
  return murvo::machineName(path, localName_, hands_.remote());
}

bool MachineList::showsBadges() const {
  return murvo::showsMachineBadges(context_.config().servers, hands_.machineFilter(), all());
}

std::string MachineList::displayPath(const std::string& path) const {
  return murvo::displayPath(path, hands_.remote());
}

}  // namespace murvo
