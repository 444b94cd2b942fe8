/*
 * Builds the phone section's widgets and keeps them in step with the configuration and the two
 * engines. The constructor makes the rows, connects the signals and timers and then calls
 * refresh(), which sets texts, visibility and switch states from the current model. User input
 * takes the other way: a switch or the address field hands a change of the configuration to edit_,
 * and a later config signal leads back to refresh(). Both engine pointers can be null, so the code
 * checks them before it reads from an engine. Two timers rewrite only the texts that depend on the
 * current time.
 */
#include "Skiffwatch/Views/Phone/PhoneSettingsSection.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Base/Text.hpp"
#include "MurvoModels/Relay.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"
#include "Skiffwatch/Views/Phone/PhonePresenter.hpp"
#include "Skiffwatch/Views/Phone/RelayPairSheet.hpp"

namespace murvo {

namespace {

// Texts that tell how long ago something happened go stale without any signal from the engines, so
// they need timers besides refresh().
constexpr int phoneStatusRedrawMs = 15000;
constexpr int lastSeenRedrawMs = 30000;

// A state the section sets without hearing it back as the user's change.
void setLine(WrappingLabel* label, const PhoneTexts::Line& line) {
  label->setText(qtext(line.text));
  label->setColor(line.color);
}

}  // namespace

// The cast leaves mobile_ null when the engine is not a CloudBridge; refreshCloud() and
// refreshCloudData() then treat the cloud as unavailable.
PhoneSettingsSection::PhoneSettingsSection(SettingsState& settings, PhoneEngine& cloud, RelayBridge* relay,
                                           std::string macId, std::string machineName, Edit edit, QWidget* parent)
    : FormSection(qtext(PhoneTexts::header()), parent),
      settings_(settings),
      macId_(std::move(macId)),
      machineName_(std::move(machineName)),
      mobile_(dynamic_cast<CloudBridge*>(&cloud)),
      relay_(relay),
      edit_(std::move(edit)),
      statusRedraw_(this),
      lastSeenRedraw_(this) {
  auto* holder = add(new QWidget);
  auto* rows = new QVBoxLayout(holder);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  // The order of these calls is the order of the rows on screen. All of them have to run before
  // refresh(), which uses the widgets they create.
  buildCloudRows(*rows);
  buildRelayRows(*rows);
  buildPhoneGroup(*rows);
  buildCloudDataRows(*rows);
  setFooter(qtext(PhoneTexts::footer()));
  if (relay_) connect(relay_, &RelayBridge::changed, this, &PhoneSettingsSection::refresh);
  if (mobile_) connect(mobile_, &CloudBridge::changed, this, &PhoneSettingsSection::refresh);
  // The context reports other values too, such as the language; only a changed configuration
  // matters to these rows.
  connect(&settings_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::config) refresh();
  });
  statusRedraw_.setInterval(phoneStatusRedrawMs);
  connect(&statusRedraw_, &QTimer::timeout, this, &PhoneSettingsSection::redrawStatusLines);
  statusRedraw_.start();
  lastSeenRedraw_.setInterval(lastSeenRedrawMs);
  connect(&lastSeenRedraw_, &QTimer::timeout, this, &PhoneSettingsSection::redrawLastSeen);
  lastSeenRedraw_.start();
  refresh();
}

// ---- The rows, made once ----

// Without a cloud database on this machine the switch cannot be on: it stays off and disabled, and the line
// under it says why and where the phone connects instead.
void PhoneSettingsSection::buildCloudRows(QVBoxLayout& rows) {
  cloud_ = new QCheckBox(qtext(PhoneTexts::cloudSwitch()));
  // The change refers to the local `on` by reference, so edit_ has to run it before it returns.
  // The same holds for the other edits in this section.
  connect(cloud_, &QCheckBox::toggled, this,
          [this](bool on) { edit_([&](WayfellConfig& c) { c.mobile.enabled = on; }); });
  rows.addWidget(cloud_);
  noCloud_ = caption(qtext(PhoneTexts::noCloudAccount()));
  rows.addWidget(noCloud_);
  cloudStatus_ = caption({});
  rows.addWidget(cloudStatus_);
}

void PhoneSettingsSection::buildRelayRows(QVBoxLayout& rows) {
  rows.addWidget(new TextLabel(qtext(PhoneTexts::relayTitle())));
  relayStatus_ = caption({});
  rows.addWidget(relayStatus_);
  noPhone_ = caption(qtext(PhoneTexts::noPhoneYet()));
  rows.addWidget(noPhone_);
  // The phones get a container of their own, so that positions in phoneRows_ count phones only and
  // start at 0, as refreshPhones() relies on.
  auto* phones = new QWidget;
  phoneRows_ = new QVBoxLayout(phones);
  phoneRows_->setContentsMargins(0, 0, 0, 0);
  phoneRows_->setSpacing(8);
  rows.addWidget(phones);

  auto* address = new QWidget;
  auto* addressRow = new QHBoxLayout(address);
  addressRow->setContentsMargins(0, 0, 0, 0);
  addressRow->addWidget(new TextLabel(qtext(PhoneTexts::relayAddressLabel())));
  relayAddress_ = new QLineEdit;
  relayAddress_->setAccessibleName(qtext(PhoneTexts::relayAddressLabel()));
  relayAddress_->setObjectName("relayAddress");
  // Without a relay engine the address field and the pair button stay disabled for the life of the
  // section; refresh() does not look at this again.
  relayAddress_->setEnabled(relay_ != nullptr);
  // textEdited fires for the user's typing but not for setText(), so the text refreshRelay() puts
  // in is not written back to the configuration. A field that is empty or holds only spaces clears
  // the setting instead of storing an empty address.
  connect(relayAddress_, &QLineEdit::textEdited, this, [this](const QString& text) {
    std::string typed = Text::trimWhitespaceAndNewlines(text.toStdString());
    edit_([&](WayfellConfig& c) { c.relay = typed.empty() ? std::nullopt : std::optional(typed); });
  });
  addressRow->addWidget(relayAddress_, 1);
  rows.addWidget(address);

  pair_ = new QPushButton(qtext(PhoneTexts::pairButton()));
  pair_->setEnabled(relay_ != nullptr);
  connect(pair_, &QPushButton::clicked, this, &PhoneSettingsSection::openPairing);
  auto* pairRow = new QHBoxLayout;
  pairRow->addWidget(pair_);
  pairRow->addStretch();
  rows.addLayout(pairRow);
}

// Makes a switch for the flag that the member pointer names and enters it in two lists: switches_,
// from which refreshPhoneGroup() sets its tick, and phoneGroup_, which decides when it is shown.
// The box is returned so that the caller can also put it in pushDetails_.
QCheckBox* PhoneSettingsSection::flagSwitch(QVBoxLayout& rows, const std::string& label, bool MobileSettings::*flag) {
  auto* box = new QCheckBox(qtext(label));
  connect(box, &QCheckBox::toggled, this,
          [this, flag](bool on) { edit_([&](WayfellConfig& c) { c.mobile.*flag = on; }); });
  rows.addWidget(box);
  switches_.push_back({box, flag});
  phoneGroup_.push_back(box);
  return box;
}

void PhoneSettingsSection::buildPhoneGroup(QVBoxLayout& rows) {
  flagSwitch(rows, PhoneTexts::startStopSwitch(), &MobileSettings::allowStartStop);
  flagSwitch(rows, PhoneTexts::repliesSwitch(), &MobileSettings::allowReplies);
  flagSwitch(rows, PhoneTexts::pushSwitch(), &MobileSettings::push);
  // The rows in pushDetails_ are in phoneGroup_ as well, the caption below included, because they
  // need both the group and the push switch to be on.
  pushDetails_.push_back(flagSwitch(rows, PhoneTexts::awaySwitch(), &MobileSettings::pushOnlyWhenAway));
  pushDetails_.push_back(flagSwitch(rows, PhoneTexts::detailsSwitch(), &MobileSettings::pushDetails));
  auto* details = caption(qtext(PhoneTexts::detailsCaption()));
  rows.addWidget(details);
  pushDetails_.push_back(details);
  phoneGroup_.push_back(details);
  flagSwitch(rows, PhoneTexts::keepAwakeSwitch(), &MobileSettings::keepAwake);
  auto* awake = caption(qtext(PhoneTexts::keepAwakeCaption()));
  rows.addWidget(awake);
  phoneGroup_.push_back(awake);
}

void PhoneSettingsSection::buildCloudDataRows(QVBoxLayout& rows) {
  // Label and button share one widget, so refreshCloudData() can hide the row as a whole.
  cloudData_ = new QWidget;
  auto* row = new QHBoxLayout(cloudData_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new TextLabel(qtext(PhoneTexts::cloudDataLabel())), 1);
  delete_ = new QPushButton(qtext(PhoneTexts::deleteButton()));
  connect(delete_, &QPushButton::clicked, this, &PhoneSettingsSection::confirmDeletion);
  row->addWidget(delete_, 0, Qt::AlignVCenter);
  rows.addWidget(cloudData_);
  deletion_ = caption({});
  rows.addWidget(deletion_);
}

// ---- Bringing them up to date ----

void PhoneSettingsSection::refresh() {
  refreshCloud();
  refreshRelay();
  refreshPhoneGroup();
  refreshCloudData();
}

void PhoneSettingsSection::refreshCloud() {
  bool available = mobile_ && mobile_->cloudAvailable();
  // A stored enabled = true still shows as off while no cloud is available. When `on` is true,
  // mobile_ is certainly set, which the status line below relies on.
  bool on = available && settings_.config().mobile.enabled;
  // A plain setChecked() that flips the box would emit toggled and so write the configuration from
  // within a refresh.
  setCheckedQuietly(cloud_, on);
  cloud_->setEnabled(available);
  // The dimmed switch says why itself, for a pointer resting on it.
  cloud_->setToolTip(available ? QString() : qtext(PhoneTexts::noCloudAccount()));
  noCloud_->setVisible(!available);
  cloudStatus_->setVisible(on);
  if (on)
    setLine(cloudStatus_, PhoneTexts::cloudStatus(mobile_->status(), mobile_->phoneSeen(), settings_.context().now()));
}

void PhoneSettingsSection::refreshRelay() {
  Instant now = settings_.context().now();
  // The relay's status line and the line for no phone exclude each other; without a relay engine
  // the latter shows.
  bool paired = relay_ && relay_->hasDevices();
  relayStatus_->setVisible(paired);
  noPhone_->setVisible(!paired);
  if (paired) setLine(relayStatus_, PhoneTexts::relayStatus(relay_->status(), now));
  refreshPhones(now);
  // The address typed last stays as typed (a space at its end included) while it means the same.
  const auto& configured = settings_.config().relay;
  // If the stored address is "relay" and the field holds "relay ", the trimmed texts match and the
  // field is left alone; setText() would drop the space and move the cursor. A setting that is not
  // there compares as an empty text.
  if (Text::trimWhitespaceAndNewlines(relayAddress_->text().toStdString()) != configured.value_or(""))
    relayAddress_->setText(qtext(configured.value_or("")));
  // The placeholder is seen only while the field is empty. It names the relay of the saved setup
  // if there is one, else the default.
  bool saved = relay_ && relay_->setup();
  relayAddress_->setPlaceholderText(qtext(saved ? relay_->setup()->relay : std::string(Relay::defaultURL)));
}

// Rows of phones still paired keep their widgets; a new phone gets a row at its place, a removed one loses its.
void PhoneSettingsSection::refreshPhones(Instant now) {
  // Without a relay engine or a setup the list stays empty, and every row still in phones_ is
  // dropped below.
  std::vector<RelaySetup::Device> devices;
  if (relay_ && relay_->setup()) devices = relay_->setup()->devices;
  std::vector<PhoneRow> kept;
  for (const RelaySetup::Device& device : devices) {
    // A row that is found moves from phones_ to `kept`, so what remains in phones_ after the loop
    // belongs to removed phones. With rows A and B and devices B and C, B is reused, C is made new
    // and A is left over.
    auto found = std::find_if(phones_.begin(), phones_.end(), [&](const PhoneRow& row) { return row.id == device.id; });
    PhoneRow row;
    if (found != phones_.end()) {
      // The row is copied before erase(), which invalidates `found`; the copy points to the same
      // widgets.
      row = *found;
      phones_.erase(found);
    } else {
      row.id = device.id;
      row.row = new QWidget;
      auto* line = new QHBoxLayout(row.row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(new SymbolView("iphone.gen3", 18, &Theme::fg2), 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(1);
      row.title = new TextLabel;
      texts->addWidget(row.title);
      row.seen = caption({});
      texts->addWidget(row.seen);
      line->addLayout(texts, 1);
      auto* remove = new QPushButton(qtext(PhoneTexts::removeButton()));
      // The button keeps the id and not the device, which is an element of a local list that ends
      // with this call. The click looks the phone up in the current setup and does nothing if it
      // is no longer there.
      connect(remove, &QPushButton::clicked, this, [this, id = device.id] {
        if (!relay_ || !relay_->setup()) return;
        for (const RelaySetup::Device& each : relay_->setup()->devices)
          if (each.id == id) return confirmRemoval(each);
      });
      line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    // The rows before this one are already in place, so its position is the number kept so far. A
    // new row has index -1 and is always inserted. With A, B, C and A gone, B moves from 1 to 0,
    // then C from 2 to 1, and A ends up behind them.
    int at = static_cast<int>(kept.size());
    if (phoneRows_->indexOf(row.row) != at) {
      phoneRows_->removeWidget(row.row);
      phoneRows_->insertWidget(at, row.row);
    }
    row.title->setText(qtext(PhoneTexts::phoneTitle(device)));
    // relay_ is set here, since the devices came from it.
    row.seen->setText(qtext(PhoneTexts::lastSeenLine(relay_->lastSeen(), device.id, now)));
    kept.push_back(row);
  }
  // The click that removed a phone may still be running in its row: the row goes once it returned.
  for (const PhoneRow& gone : phones_) {
    // deleteLater() acts only when control is back in the event loop, so the row is hidden now to
    // vanish at once.
    gone.row->hide();
    gone.row->deleteLater();
  }
  // From here on phones_ has no pointer to a row awaiting deletion, so redrawLastSeen() cannot
  // reach one.
  phones_ = std::move(kept);
}

void PhoneSettingsSection::refreshPhoneGroup() {
  const MobileSettings& settings = settings_.config().mobile;
  bool group = PhoneTexts::showsPhoneGroup(settings, relay_ && relay_->hasDevices());
  // This loop has to come first: it also shows the rows in pushDetails_, and the next one hides
  // them again when push is off.
  for (QWidget* row : phoneGroup_) row->setVisible(group);
  for (QWidget* row : pushDetails_) row->setVisible(group && settings.push);
  for (const FlagSwitch& each : switches_) setCheckedQuietly(each.box, settings.*(each.flag));
}

void PhoneSettingsSection::refreshCloudData() {
  bool available = mobile_ && mobile_->cloudAvailable();
  cloudData_->setVisible(available);
  // No line is shown without a cloud, nor when deletionLine() has nothing to say.
  auto line = available ? PhoneTexts::deletionLine(mobile_->deletion()) : std::nullopt;
  deletion_->setVisible(line.has_value());
  if (line) setLine(deletion_, *line);
  if (!available) return;
  const auto& deletion = mobile_->deletion();
  // Only a running deletion blocks the button; in any other state, or with none so far, it can be
  // pressed.
  delete_->setEnabled(!(deletion && deletion->kind == CloudBridge::Deletion::Kind::running));
}

void PhoneSettingsSection::redrawStatusLines() {
  Instant now = settings_.context().now();
  // isVisibleTo(this) tells whether refresh() left the line shown, even while the whole section is
  // out of view. Only the text is rewritten; the colour stays as the last refresh set it.
  if (cloudStatus_->isVisibleTo(this) && mobile_)
    cloudStatus_->setText(qtext(PhoneTexts::cloudStatus(mobile_->status(), mobile_->phoneSeen(), now).text));
  if (relayStatus_->isVisibleTo(this) && relay_)
    relayStatus_->setText(qtext(PhoneTexts::relayStatus(relay_->status(), now).text));
}

void PhoneSettingsSection::redrawLastSeen() {
  if (!relay_) return;
  Instant now = settings_.context().now();
  for (const PhoneRow& row : phones_)
    row.seen->setText(qtext(PhoneTexts::lastSeenLine(relay_->lastSeen(), row.id, now)));
}

// ---- Actions ----

void PhoneSettingsSection::confirmRemoval(const RelaySetup::Device& device) {
  // The question is given as window title and as text, because macOS shows no title on a message
  // box.
  QMessageBox ask(QMessageBox::Warning, qtext(PhoneTexts::removeTitle(device.name)),
                  qtext(PhoneTexts::removeTitle(device.name)), QMessageBox::NoButton, this);
  ask.setInformativeText(qtext(PhoneTexts::removeMessage()));
  QPushButton* remove = ask.addButton(qtext(PhoneTexts::removeButton()), QMessageBox::DestructiveRole);
  ask.addButton(qtext(PhoneTexts::cancel()), QMessageBox::RejectRole);
  ask.exec();
  // exec() runs an event loop in which the engine can go away, so relay_ is checked after it.
  // Escape counts as the button with the reject role and removes nothing.
  if (ask.clickedButton() == remove && relay_) relay_->remove(device);
}

void PhoneSettingsSection::confirmDeletion() {
  QMessageBox ask(QMessageBox::Warning, qtext(PhoneTexts::deleteTitle()), qtext(PhoneTexts::deleteTitle()),
                  QMessageBox::NoButton, this);
  ask.setInformativeText(qtext(PhoneTexts::deleteMessage()));
  QPushButton* remove = ask.addButton(qtext(PhoneTexts::deleteConfirm()), QMessageBox::DestructiveRole);
  ask.addButton(qtext(PhoneTexts::cancel()), QMessageBox::RejectRole);
  ask.exec();
  // As with a phone's removal, the pointer is checked only after the dialog has returned.
  if (ask.clickedButton() == remove && mobile_) mobile_->deleteCloudData();
}

RelayPairSheet* PhoneSettingsSection::pairSheet() const {
  // A closed sheet lingers hidden until it is deleted.
  for (auto* sheet : window()->findChildren<RelayPairSheet*>(QString(), Qt::FindDirectChildrenOnly))
    if (sheet->isVisible()) return sheet;
  return nullptr;
}

// The settings make this section anew when the language changes, while the sheet stays open over them: the sheet
// is found on the window, and it closes itself and follows the language on its own.
void PhoneSettingsSection::openPairing() {
  // A second call while a sheet is visible does nothing, so at most one pairing is shown over the
  // window.
  if (!relay_ || pairSheet()) return;
  // The handler may run after this section is gone, so it captures the bridge itself and not
  // `this`; the pointer turns null if the bridge is destroyed.
  QPointer<RelayBridge> relay = relay_;
  auto* sheet = new RelayPairSheet(macId_, machineName_, window());
  connect(sheet, &RelayPairSheet::closeRequested, sheet, [sheet, relay] {
    sheet->close();
    if (relay) relay->forceReload();
  });
  // The sheet is the context object of the connection, which therefore ends with the sheet and not
  // with this section.
  connect(&settings_.context(), &ModelContext::changed, sheet, [sheet](ModelValue value) {
    if (value == ModelValue::language) sheet->retranslate();
  });
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Beside the settings, which stay readable behind it, also as its content grows.
  sheet->adjustSize();
  WindowPlacement::keepBeside(*sheet, window());
  // open() returns at once, unlike exec(). Pairing begins only with start(); the constructor just
  // draws the first phase.
  sheet->open();
  sheet->start();
}

}  // namespace murvo
