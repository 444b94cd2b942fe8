#pragma once
// The settings window's phone section: the cloud switch (no cloud account exists here, which the section says),
// the relay's status and paired phones with their last-seen lines and a remove button each, the button that opens
// the pair-a-phone sheet, and the permission, alert and keep-awake switches. Every switch writes one flag of the
// configuration through `edit`; the rest is read from the relay engine and redrawn when it or the model changes.
#include <functional>

#include <QPointer>
#include <QTimer>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/FormControls.hpp"
#include "Skiffwatch/Views/RelayPairSheet.hpp"

class QVBoxLayout;

namespace murvo {

class PhoneSettingsSection : public FormSection {
  Q_OBJECT
 public:
  using Edit = std::function<void(const std::function<void(WayfellConfig&)>&)>;
  // `relay` may be none (a model without the relay engine): the section then shows no phone.
  PhoneSettingsSection(AppModel& model, RelayBridge* relay, Edit edit, QWidget* parent = nullptr);

  // Draws the rows again from the model and the engine.
  void refresh();
  // Opens the pair-a-phone sheet (the "Pair a phone …" button).
  void openPairing();
  RelayPairSheet* pairSheet() const { return sheet_.data(); }

 private:
  void addRelayRows(QVBoxLayout& rows);
  void addPhoneGroup(QVBoxLayout& rows);
  void addSwitch(QVBoxLayout& rows, const std::string& label, bool MobileSettings::*flag);
  void confirmRemoval(const RelaySetup::Device& device);

  AppModel& model_;
  QPointer<RelayBridge> relay_;
  Edit edit_;
  QWidget* holder_ = nullptr;  // the section's one row; the rows are drawn inside it
  QPointer<QWidget> content_;
  QPointer<RelayPairSheet> sheet_;
  QTimer redraw_;
};

}  // namespace murvo
