#pragma once
// The application's phone object: it builds the one snapshot that the phone links publish and carries out the
// phones' commands through the model's own actions (the same road as the panel's buttons), so a command over
// any link acts once and alike. There is no cloud account on this system: the object's own cloud link stays off,
// and the relay engine (RelayBridge) is the road to the phone; it builds and executes through this object.
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "PhoneBuild/MobileMapping.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/Services.hpp"

namespace murvo {

class MobileBridge : public PhoneEngine {
 public:
  // Reads the phone id "mobileMacId" from the preferences (`preferencesFile`, else the application's own), and
  // makes and stores a new one when there is none.
  explicit MobileBridge(const QString& preferencesFile = {});

  void setModel(AppModel* model) override { model_ = model; }
  AppModel* model() const { return model_.data(); }
  const std::string& macId() const { return macId_; }
  // No cloud account exists on this system, so the cloud link is never available.
  bool cloudAvailable() const { return false; }

  // The phone document of the model now; `results` are the link's own, none: this object's. Nothing without a model.
  std::optional<MobileSnapshot> buildSnapshot(const std::vector<MobileResult>* results = nullptr) const;
  // Carries out one command (not `hello`) and says how it went, in the interface language; never throws.
  MobileResult execute(const MobileCommand& command);

  std::optional<std::string> snapshotJSON() const override;

 private:
  MobileProject project(const ProjectItem& item, const AppModel& model) const;
  MobileSession session(const SessionItem& item, const AppModel& model) const;
  std::vector<MobileMachine> machines(const AppModel& model, const std::string& macId) const;
  std::string machineId(const std::string& serverId, const AppModel& model) const;
  std::vector<MobileFolder> folders(const AppModel& model, const MobileSnapshot& snapshot) const;
  std::vector<MobileProfile> profiles(const AppModel& model) const;
  std::optional<MobileToday> today(const AppModel& model) const;
  std::optional<std::string> userName(const AppModel& model) const;

  QPointer<AppModel> model_;
  std::string macId_;
  std::vector<MobileResult> results_;
  mutable MobileMapping::UsageForecasts forecasts_;
};

}  // namespace murvo
