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

constexpr int redrawMs = 15000;

}  // namespace

PhoneSettingsSection::PhoneSettingsSection(AppModel& model, RelayBridge* relay, Edit edit, QWidget* parent)
    : FormSection(qtext(PhoneTexts::header()), parent), model_(model), relay_(relay), edit_(std::move(edit)) {
  holder_ = add(new QWidget);
  auto* layout = new QVBoxLayout(holder_);
  layout->setContentsMargins(0, 0, 0, 0);
  setFooter(qtext(PhoneTexts::footer()));
  if (relay_) connect(relay_, &RelayBridge::changed, this, &PhoneSettingsSection::refresh);
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    if (value == AppModel::Value::config) refresh();
  });
  redraw_.setInterval(redrawMs);
  connect(&redraw_, &QTimer::timeout, this, &PhoneSettingsSection::refresh);
  redraw_.start();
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

  auto* cloud = new QCheckBox(qtext(PhoneTexts::cloudSwitch()));
  cloud->setChecked(false);
  cloud->setEnabled(false);
  rows->addWidget(cloud);
  rows->addWidget(caption(qtext(PhoneTexts::noCloudAccount())));
  addRelayRows(*rows);
  if (PhoneTexts::showsPhoneGroup(model_.config().mobile, relay_ && relay_->hasDevices())) addPhoneGroup(*rows);
}

void PhoneSettingsSection::addRelayRows(QVBoxLayout& rows) {
  auto* title = new TextLabel(qtext(PhoneTexts::relayTitle()));
  rows.addWidget(title);
  Instant now = model_.currentTime();
  bool paired = relay_ && relay_->hasDevices();
  if (paired) {
    PhoneTexts::Line line = PhoneTexts::relayStatus(relay_->status(), now);
    rows.addWidget(caption(qtext(line.text), line.color));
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
      texts->addWidget(caption(qtext(PhoneTexts::lastSeenLine(relay_->lastSeen(), device.id, now))));
      line->addLayout(texts, 1);
      auto* remove = new QPushButton(qtext(PhoneTexts::removeButton()));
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

void PhoneSettingsSection::addSwitch(QVBoxLayout& rows, const std::string& label, bool MobileSettings::*flag) {
  auto* box = new QCheckBox(qtext(label));
  box->setChecked(model_.config().mobile.*flag);
  connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { edit_([&](WayfellConfig& c) { c.mobile.*flag = on; }); });
  rows.addWidget(box);
}

void PhoneSettingsSection::addPhoneGroup(QVBoxLayout& rows) {
  addSwitch(rows, PhoneTexts::startStopSwitch(), &MobileSettings::allowStartStop);
  addSwitch(rows, PhoneTexts::repliesSwitch(), &MobileSettings::allowReplies);
  addSwitch(rows, PhoneTexts::pushSwitch(), &MobileSettings::push);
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
  if (ask.clickedButton() == remove && relay_) relay_->remove(device);
}

void PhoneSettingsSection::openPairing() {
  if (!relay_ || sheet_) return;
  MobileBridge* mobile = dynamic_cast<MobileBridge*>(&model_.mobileEngine());
  QPointer<RelayBridge> relay = relay_;
  sheet_ = new RelayPairSheet(mobile ? mobile->macId() : std::string(), model_.localMachineName(), window());
  connect(sheet_, &RelayPairSheet::closeRequested, this, [this, relay] {
    if (sheet_) sheet_->close();
    if (relay) relay->forceReload();
  });
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->open();
  sheet_->start();
}

}  // namespace murvo
