/*
 * Builds the phone section and keeps it current. refresh() is the centre: it makes a new content
 * widget inside holder_ and fills it from the configuration and the two bridges, at construction
 * and whenever a bridge or the configuration changes. Between refreshes two timers rewrite the
 * texts of the labels remembered in cloudStatus_, relayStatus_ and lastSeen_ without building
 * rows. The switches write through edit_; removing a phone and deleting the cloud data ask first
 * and then call a bridge, and pairing runs in a sheet of its own.
 */
#include "Skiffwatch/Views/PhoneSettingsSection.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Skiffwatch/Views/PhonePresenter.hpp"
#include "Skiffwatch/Views/RelayPairSheet.hpp"
#include "Skiffwatch/Views/Symbols.hpp"
#include "Skiffwatch/Views/ViewText.hpp"

namespace murvo {

namespace {

constexpr int statusRedrawMs = 15000;
constexpr int lastSeenRedrawMs = 30000;

}  // namespace

// The cast gives null when the model's phone engine is not a MobileBridge; the cloud switch is
// then disabled and the cloud data row is left out. Both bridges are held weakly and tested before
// use, so the section copes with either one missing.
PhoneSettingsSection::PhoneSettingsSection(AppModel& model, RelayBridge* relay, Edit edit, QWidget* parent)
    : FormSection(qtext(PhoneTexts::header()), parent),
      model_(model),
      mobile_(dynamic_cast<MobileBridge*>(&model.mobileEngine())),
      relay_(relay),
      edit_(std::move(edit)),
      statusRedraw_(this),
      lastSeenRedraw_(this) {
  // The form gets this one widget for good, and refresh() swaps only what lies inside it. It must
  // exist before the first refresh() at the end of the constructor.
  holder_ = add(new QWidget);
  auto* layout = new QVBoxLayout(holder_);
  layout->setContentsMargins(0, 0, 0, 0);
  setFooter(qtext(PhoneTexts::footer()));
  if (relay_) connect(relay_, &RelayBridge::changed, this, &PhoneSettingsSection::refresh);
  if (mobile_) connect(mobile_, &MobileBridge::changed, this, &PhoneSettingsSection::refresh);
  // Other model values do not rebuild the rows; the relative times in them are kept up by the
  // timers below.
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    if (value == AppModel::Value::config) refresh();
  });
  statusRedraw_.setInterval(statusRedrawMs);
  connect(&statusRedraw_, &QTimer::timeout, this, &PhoneSettingsSection::redrawStatusLines);
  statusRedraw_.start();
  lastSeenRedraw_.setInterval(lastSeenRedrawMs);
  connect(&lastSeenRedraw_, &QTimer::timeout, this, &PhoneSettingsSection::redrawLastSeen);
  lastSeenRedraw_.start();
  refresh();
}

void PhoneSettingsSection::refresh() {
  // The switch that changed the configuration is still in its signal: the old rows go once it returned.
  if (content_) content_->deleteLater();
  content_ = new QWidget(holder_);
  holder_->layout()->addWidget(content_);
  auto* rows = new QVBoxLayout(content_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);

  // The old labels live until the event loop deletes them, so their pointers are not null yet.
  // Dropping them here keeps the timers off the outgoing rows, and leaves the status pointers null
  // when the methods below add no such line.
  lastSeen_.clear();
  cloudStatus_ = nullptr;
  relayStatus_ = nullptr;
  addCloudRows(*rows);
  addRelayRows(*rows);
  if (PhoneTexts::showsPhoneGroup(model_.config().mobile, relay_ && relay_->hasDevices())) addPhoneGroup(*rows);
  // Depends on the cloud being available and not on its switch, so the data can also be deleted
  // while the link is off.
  if (mobile_ && mobile_->cloudAvailable()) addCloudDataRow(*rows);
}

// Without a cloud database on this machine the switch cannot be on: it stays off and disabled, and the line
// under it says why and where the phone connects instead.
void PhoneSettingsSection::addCloudRows(QVBoxLayout& rows) {
  bool available = mobile_ && mobile_->cloudAvailable();
  // The configuration may still say enabled while no cloud is available; the box then shows off,
  // and the stored flag is left as it is.
  bool on = available && model_.config().mobile.enabled;
  auto* cloud = new QCheckBox(qtext(PhoneTexts::cloudSwitch()));
  // Set before the signal is connected, so drawing the row does not write the configuration.
  cloud->setChecked(on);
  cloud->setEnabled(available);
  connect(cloud, &QCheckBox::toggled, this, [this](bool value) { edit_([&](WayfellConfig& c) { c.mobile.enabled = value; }); });
  rows.addWidget(cloud);
  if (!available) {
    rows.addWidget(caption(qtext(PhoneTexts::noCloudAccount())));
    return;
  }
  // With the switch off there is no status line: cloudStatus_ stays null and the timer skips it.
  if (!on) return;
  PhoneTexts::Line line = PhoneTexts::cloudStatus(mobile_->status(), mobile_->phoneSeen(), model_.currentTime());
  cloudStatus_ = caption(qtext(line.text), line.color);
  rows.addWidget(cloudStatus_);
}

// Needs mobile_ to be set, which refresh() checks before the call.
void PhoneSettingsSection::addCloudDataRow(QVBoxLayout& rows) {
  auto* row = new QHBoxLayout;
  row->addWidget(new TextLabel(qtext(PhoneTexts::cloudDataLabel())), 1);
  auto* remove = new QPushButton(qtext(PhoneTexts::deleteButton()));
  const auto& deletion = mobile_->deletion();
  // Only a running deletion locks the button. With none so far, or one that has ended, it can be
  // pressed.
  remove->setEnabled(!(deletion && deletion->kind == MobileBridge::Deletion::Kind::running));
  connect(remove, &QPushButton::clicked, this, &PhoneSettingsSection::confirmDeletion);
  row->addWidget(remove, 0, Qt::AlignVCenter);
  rows.addLayout(row);
  if (auto line = PhoneTexts::deletionLine(deletion)) rows.addWidget(caption(qtext(line->text), line->color));
}

// Computes both texts again from the bridges' present status and the time of now. A line that is
// not shown has a null label and is passed over.
void PhoneSettingsSection::redrawStatusLines() {
  Instant now = model_.currentTime();
  if (cloudStatus_ && mobile_)
    cloudStatus_->setText(qtext(PhoneTexts::cloudStatus(mobile_->status(), mobile_->phoneSeen(), now).text));
  if (relayStatus_ && relay_) relayStatus_->setText(qtext(PhoneTexts::relayStatus(relay_->status(), now).text));
}

// Uses the device ids stored beside the labels, so each line is worked out again without walking
// the relay's setup. One time is read for the whole pass, which keeps the lines consistent with
// each other.
void PhoneSettingsSection::redrawLastSeen() {
  if (!relay_) return;
  Instant now = model_.currentTime();
  for (const auto& [label, device] : lastSeen_)
    if (label) label->setText(qtext(PhoneTexts::lastSeenLine(relay_->lastSeen(), device, now)));
}

// The status line follows hasDevices(), the phone rows follow the devices in setup(), and the pair
// button stands below them in every case, disabled without a relay.
void PhoneSettingsSection::addRelayRows(QVBoxLayout& rows) {
  auto* title = new TextLabel(qtext(PhoneTexts::relayTitle()));
  rows.addWidget(title);
  Instant now = model_.currentTime();
  bool paired = relay_ && relay_->hasDevices();
  if (paired) {
    PhoneTexts::Line line = PhoneTexts::relayStatus(relay_->status(), now);
    relayStatus_ = caption(qtext(line.text), line.color);
    rows.addWidget(relayStatus_);
  } else {
    rows.addWidget(caption(qtext(PhoneTexts::noPhoneYet())));
  }
  if (relay_ && relay_->setup()) {
    for (const RelaySetup::Device& device : relay_->setup()->devices) {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(new SymbolView("iphone.gen3", 18, &Theme::fg2), 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(1);
      texts->addWidget(new TextLabel(qtext(PhoneTexts::phoneTitle(device))));
      auto* seen = caption(qtext(PhoneTexts::lastSeenLine(relay_->lastSeen(), device.id, now)));
      // Remembered for redrawLastSeen(), which needs the label to write to and the id to look up.
      lastSeen_.emplace_back(seen, device.id);
      texts->addWidget(seen);
      line->addLayout(texts, 1);
      auto* remove = new QPushButton(qtext(PhoneTexts::removeButton()));
      // The handler keeps its own copy of the device; a reference would point into the relay's
      // setup, which can change while the row is shown.
      connect(remove, &QPushButton::clicked, this, [this, device] { confirmRemoval(device); });
      line->addWidget(remove, 0, Qt::AlignVCenter);
      rows.addWidget(row);
    }
  }
  auto* pair = new QPushButton(qtext(PhoneTexts::pairButton()));
  pair->setEnabled(relay_ != nullptr);
  connect(pair, &QPushButton::clicked, this, &PhoneSettingsSection::openPairing);
  auto* pairRow = new QHBoxLayout;
  pairRow->addWidget(pair);
  pairRow->addStretch();
  rows.addLayout(pairRow);
}

// The member pointer lets one method serve every permission flag: with &MobileSettings::push the
// box shows mobile.push and writes that same field.
void PhoneSettingsSection::addSwitch(QVBoxLayout& rows, const std::string& label, bool MobileSettings::*flag) {
  auto* box = new QCheckBox(qtext(label));
  box->setChecked(model_.config().mobile.*flag);
  // The inner function refers to `on` and `flag` of this call, so edit_ has to run it before
  // returning and must not keep it for later.
  connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { edit_([&](WayfellConfig& c) { c.mobile.*flag = on; }); });
  rows.addWidget(box);
}

void PhoneSettingsSection::addPhoneGroup(QVBoxLayout& rows) {
  addSwitch(rows, PhoneTexts::startStopSwitch(), &MobileSettings::allowStartStop);
  addSwitch(rows, PhoneTexts::repliesSwitch(), &MobileSettings::allowReplies);
  addSwitch(rows, PhoneTexts::pushSwitch(), &MobileSettings::push);
  // These two only refine the alerts, so they appear while alerts are on. Switching alerts changes
  // the configuration, and the refresh that follows adds or drops them.
  if (model_.config().mobile.push) {
    addSwitch(rows, PhoneTexts::awaySwitch(), &MobileSettings::pushOnlyWhenAway);
    addSwitch(rows, PhoneTexts::detailsSwitch(), &MobileSettings::pushDetails);
    rows.addWidget(caption(qtext(PhoneTexts::detailsCaption())));
  }
  addSwitch(rows, PhoneTexts::keepAwakeSwitch(), &MobileSettings::keepAwake);
  rows.addWidget(caption(qtext(PhoneTexts::keepAwakeCaption())));
}

void PhoneSettingsSection::confirmRemoval(const RelaySetup::Device& device) {
  QMessageBox ask(QMessageBox::Warning, qtext(PhoneTexts::removeTitle(device.name)), qtext(PhoneTexts::removeTitle(device.name)),
                  QMessageBox::NoButton, this);
  ask.setInformativeText(qtext(PhoneTexts::removeMessage()));
  QPushButton* remove = ask.addButton(qtext(PhoneTexts::removeButton()), QMessageBox::DestructiveRole);
  ask.addButton(qtext(PhoneTexts::cancel()), QMessageBox::RejectRole);
  ask.exec();
  // exec() runs an event loop in which the relay can go away, hence the second look at relay_.
  // Cancel or Escape leaves another button as the clicked one, and nothing is removed.
  if (ask.clickedButton() == remove && relay_) relay_->remove(device);
}

// Works like confirmRemoval(): the bridge is called only for the destructive button, and only if
// it still exists once the dialog has closed.
void PhoneSettingsSection::confirmDeletion() {
  QMessageBox ask(QMessageBox::Warning, qtext(PhoneTexts::deleteTitle()), qtext(PhoneTexts::deleteTitle()),
                  QMessageBox::NoButton, this);
  ask.setInformativeText(qtext(PhoneTexts::deleteMessage()));
  QPushButton* remove = ask.addButton(qtext(PhoneTexts::deleteConfirm()), QMessageBox::DestructiveRole);
  ask.addButton(qtext(PhoneTexts::cancel()), QMessageBox::RejectRole);
  ask.exec();
  if (ask.clickedButton() == remove && mobile_) mobile_->deleteCloudData();
}

void PhoneSettingsSection::openPairing() {
  // One sheet at a time. sheet_ turns null by itself when the closed sheet is deleted, and the
  // button works again from then on.
  if (!relay_ || sheet_) return;
  QPointer<RelayBridge> relay = relay_;
  // Without a phone engine the machine id passed on is empty.
  sheet_ = new RelayPairSheet(mobile_ ? mobile_->macId() : std::string(), model_.localMachineName(), window());
  connect(sheet_, &RelayPairSheet::closeRequested, this, [this, relay] {
    if (sheet_) sheet_->close();
    if (relay) relay->forceReload();
  });
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  // open() shows the sheet modal to its window and returns at once, so start() runs with the sheet
  // already up.
  sheet_->open();
  sheet_->start();
}

}  // namespace murvo
