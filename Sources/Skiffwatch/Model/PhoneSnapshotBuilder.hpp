#pragma once
// The one phone snapshot that both phone links publish, built from the model as it stands: this computer and its
// servers, the projects with their sessions, the start folders, the profiles, usage and today's figures, and a
// link's latest command results. It owns the phone id this computer goes by (kept in the preferences) and the
// usage forecasts. Used on the main thread.
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "MurvoModels/MobileSnapshot.hpp"
#include "PhoneBuild/MobileMapping.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

class AppModel;

class PhoneSnapshotBuilder {
 public:
  // Reads the phone id "mobileMacId" from the preferences (`preferencesFile`, else the application's own), and
  // makes and stores a new one when there is none.
  explicit PhoneSnapshotBuilder(const QString& preferencesFile = {});

  // The model the snapshot is built from; held weakly.
  void setModel(AppModel* model);
  const std::string& macId() const { return macId_; }

  // The phone document of the model now, with a link's own `results`. Nothing without a model.
  std::optional<MobileSnapshot> build(const std::vector<MobileResult>& results) const;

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
  mutable MobileMapping::UsageForecasts forecasts_;
};

}  // namespace murvo
