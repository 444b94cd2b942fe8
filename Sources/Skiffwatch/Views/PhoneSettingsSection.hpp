#pragma once
// The settings window's phone section: the cloud switch with the link's status (or, without a cloud database on
// this machine, a disabled switch and the line that says so), the relay's status and paired phones with their
// last-seen lines and a remove button each, the button that opens the pair-a-phone sheet, the permission, alert
// and keep-awake switches, and the deletion of the cloud data. Every switch writes one flag of the configuration
// through `edit`; the rest is read from the two engines and redrawn when they or the model change. Relative times
// follow a redraw of their own: the status lines every 15 seconds, the last-seen lines every 30.
#include <functional>

#include <QPointer>
#include <QTimer>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/MobileBridge.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/FormControls.hpp"
#include "Skiffwatch/Views/RelayPairSheet.hpp"

class QLabel;
class QVBoxLayout;

namespace murvo {

class PhoneSettingsSection : public FormSection {
  Q_OBJECT
 public:
  using Edit = std::function<void(const std::function<void(WayfellConfig&)>&)>;
  // `relay` may be none (a model without the relay engine): the section then shows no phone. The cloud link is the
  // model's phone engine when that is a MobileBridge.
  PhoneSettingsSection(AppModel& model, RelayBridge* relay, Edit edit, QWidget* parent = nullptr);

  // Draws the rows again from the model and the engine.
  void refresh();
  // Opens the pair-a-phone sheet (the "Pair a phone …" button).
  void openPairing();
  RelayPairSheet* pairSheet() const { return sheet_.data(); }

 private:
  void addCloudRows(QVBoxLayout& rows);
  void addCloudDataRow(QVBoxLayout& rows);
  void addRelayRows(QVBoxLayout& rows);
  void addPhoneGroup(QVBoxLayout& rows);
  void addSwitch(QVBoxLayout& rows, const std::string& label, bool MobileSettings::*flag);
  void confirmRemoval(const RelaySetup::Device& device);
  void confirmDeletion();
  void redrawStatusLines();
  void redrawLastSeen();

  AppModel& model_;
  QPointer<MobileBridge> mobile_;
  QPointer<RelayBridge> relay_;
  Edit edit_;
  QWidget* holder_ = nullptr;  // the section's one row; the rows are drawn inside it
  QPointer<QWidget> content_;
  QPointer<RelayPairSheet> sheet_;
  QPointer<QLabel> cloudStatus_;
  QPointer<QLabel> relayStatus_;
  std::vector<std::pair<QPointer<QLabel>, std::string>> lastSeen_;  // each phone's line, by its device id
  QTimer statusRedraw_;
  QTimer lastSeenRedraw_;
};

}  // namespace murvo
