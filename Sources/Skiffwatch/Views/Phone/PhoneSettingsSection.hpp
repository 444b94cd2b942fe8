#pragma once
// The settings window's phone section: the cloud switch with the link's status (or, without a cloud database on
// this machine, a disabled switch and the line that says so), the relay's status and paired phones with their
// last-seen lines and a remove button each, the relay address, the button that opens the pair-a-phone sheet, the
// permission, alert and keep-awake switches, and the deletion of the cloud data. Every switch writes one flag of
// the configuration through `edit`; the rest is read from the two engines. The widgets are made once and updated
// in place when the engines or the model change, so a click or the focus is never lost to a redraw; only a phone
// paired or removed adds or takes away its row. Relative times follow a redraw of their own: the status lines every
// 15 seconds, the last-seen lines every 30.
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTimer>

#include "Skiffwatch/Model/CloudBridge.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Phone/RelayPairSheet.hpp"
#include "WayfellCore/Config.hpp"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace murvo {

class SettingsState;

class PhoneSettingsSection : public FormSection {
  Q_OBJECT
 public:
  using Edit = std::function<void(const std::function<void(WayfellConfig&)>&)>;
  // `relay` may be none (a model without the relay engine): the section then shows no phone. The cloud link is the
  // model's phone engine `cloud` when that is a CloudBridge. `macId` and `machineName` are this computer's phone id
  // and name, for the pair sheet.
  PhoneSettingsSection(SettingsState& settings, PhoneEngine& cloud, RelayBridge* relay, std::string macId,
                       std::string machineName, Edit edit, QWidget* parent = nullptr);

  // Brings every row up to date with the model and the engines.
  void refresh();
  // Opens the pair-a-phone sheet (the "Pair a phone …" button), unless one is open over the window.
  void openPairing();
  // The pair-a-phone sheet open over this section's window; none when it is closed.
  RelayPairSheet* pairSheet() const;

 private:
  // A paired phone's row.
  struct PhoneRow {
    std::string id;
    QWidget* row;
    TextLabel* title;
    WrappingLabel* seen;
  };
  // A switch bound to one flag of the phone settings.
  struct FlagSwitch {
    QCheckBox* box;
    bool MobileSettings::*flag;
  };

  void buildCloudRows(QVBoxLayout& rows);
  void buildRelayRows(QVBoxLayout& rows);
  void buildPhoneGroup(QVBoxLayout& rows);
  void buildCloudDataRows(QVBoxLayout& rows);
  QCheckBox* flagSwitch(QVBoxLayout& rows, const std::string& label, bool MobileSettings::*flag);
  void refreshCloud();
  void refreshRelay();
  void refreshPhones(Instant now);
  void refreshPhoneGroup();
  void refreshCloudData();
  void confirmRemoval(const RelaySetup::Device& device);
  void confirmDeletion();
  void redrawStatusLines();
  void redrawLastSeen();

  SettingsState& settings_;
  std::string macId_;
  std::string machineName_;
  QPointer<CloudBridge> mobile_;
  QPointer<RelayBridge> relay_;
  Edit edit_;

  QCheckBox* cloud_ = nullptr;
  WrappingLabel* noCloud_ = nullptr;
  WrappingLabel* cloudStatus_ = nullptr;
  WrappingLabel* relayStatus_ = nullptr;
  WrappingLabel* noPhone_ = nullptr;
  QVBoxLayout* phoneRows_ = nullptr;
  std::vector<PhoneRow> phones_;
  QLineEdit* relayAddress_ = nullptr;
  QPushButton* pair_ = nullptr;
  std::vector<FlagSwitch> switches_;
  std::vector<QWidget*> pushDetails_;  // shown while alerts go to the phone
  std::vector<QWidget*> phoneGroup_;   // shown while the cloud link is on or a phone is paired
  QWidget* cloudData_ = nullptr;
  QPushButton* delete_ = nullptr;
  WrappingLabel* deletion_ = nullptr;

  QTimer statusRedraw_;
  QTimer lastSeenRedraw_;
};

}  // namespace murvo
