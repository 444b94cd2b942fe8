#pragma once
// The machines as the panel shows them: this computer, under the display name read once at start, and the enabled
// servers with their links' state; which machine a project lives on, badges and short display paths.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

class RemoteHub;

class MachineList {
 public:
  // What the machine list needs of the rest of the model; each is set by the model that owns it.
  struct Hands {
    std::function<RemoteHub&()> remote;
    // The machine the panel's list is narrowed to; none: every machine.
    std::function<const std::optional<std::string>&()> machineFilter;
  };

  MachineList(ModelContext& context, Hands hands);
  MachineList(const MachineList&) = delete;
  MachineList& operator=(const MachineList&) = delete;

  // Where the machine list announces what it publishes.
  ModelContext& context() const { return context_; }

  const std::string& localName() const { return localName_; }  // this computer's display name
  // This computer first, then the enabled servers in configured order.
  std::vector<Machine> all() const;
  // At least one configured server is enabled.
  bool multiple() const;
  // The display name of the machine a project path lives on.
  std::string nameOf(const std::string& path) const;
  bool showsBadges() const;
  std::string displayPath(const std::string& path) const;

 private:
  ModelContext& context_;
  Hands hands_;
  std::string localName_;
};

}  // namespace murvo
