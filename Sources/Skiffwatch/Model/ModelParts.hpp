#pragma once
// The parts of the model that the panel and the detached windows show, for the views that hold many of them (the
// root view, the tabs, the strip, a project's card): each hands its pieces only the parts they use.
namespace murvo {

class Arrangement;
class Automation;
class DetachedWindows;
class HistoryState;
class MachineList;
class ModelAdvisor;
class PanelState;
class PhoneEngine;
class PhoneSnapshotBuilder;
class ProjectActions;
class ProjectDetails;
class ProjectLookup;
class RemoteHub;
class SessionControl;
class SettingsState;
class UserAccount;
class WrapUpEngine;
struct ViewContext;

struct ModelParts {
  const ViewContext& view;
  PanelState& panel;
  ProjectLookup& projects;
  MachineList& machines;
  UserAccount& account;
  ProjectDetails& details;
  ProjectActions& projectActions;
  SessionControl& session;
  HistoryState& history;
  SettingsState& settings;
  Arrangement& arrangement;
  ModelAdvisor& advisor;
  WrapUpEngine& wrapUps;
  Automation& automation;
  DetachedWindows& detached;
  RemoteHub& remote;
  // The phone links and the snapshot they publish, which the settings show.
  PhoneEngine& mobileEngine;
  PhoneEngine& relayEngine;
  PhoneSnapshotBuilder& phoneSnapshot;
};

}  // namespace murvo
