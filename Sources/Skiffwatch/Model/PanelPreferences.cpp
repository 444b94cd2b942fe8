/*
 * Maps five panel values to keys of a QSettings store and back. Reading checks the stored type of
 * each value before using it, because an INI file gives back text where another store may keep a
 * boolean or a list. The writers use the same keys and forms that `read` expects, so a change to
 * one side needs the other.
 */
#include "Skiffwatch/Model/PanelPreferences.hpp"

#include <QStringList>
#include <QVariant>

namespace murvo {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A flag only when the stored value is one; anything else gives the default.
bool flag(const QSettings& settings, const char* key) {
  QVariant value = settings.value(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) return value.toString() == "true";  // INI files store text
  return false;
}

}  // namespace

// Without a file, QSettings takes its location from the organization and application names, which
// must be set before this runs.
PanelPreferences::PanelPreferences(const QString& file)
    : settings_(file.isEmpty() ? std::make_unique<QSettings>()
                               : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

PanelPreferences::Values PanelPreferences::read() const {
  Values values;
  QVariant mode = settings_->value("panelMode");
  values.mode =
      mode.typeId() == QMetaType::QString && mode.toString() == "narrow" ? PanelMode::narrow : PanelMode::wide;
  values.onlyActive = flag(*settings_, "onlyActive");
  // The negated key makes a missing value mean open: `flag` gives false, so `pausedOpen` becomes
  // true.
  values.pausedOpen = !flag(*settings_, "pausedCollapsed");
  QVariant cards = settings_->value("collapsedCards");
  if (cards.typeId() == QMetaType::QStringList || cards.typeId() == QMetaType::QVariantList) {
    // Entries that are not text are skipped, and the set merges duplicates.
    for (const QVariant& card : cards.toList())
      if (card.typeId() == QMetaType::QString) values.collapsedCards.insert(card.toString().toStdString());
  } else if (cards.typeId() == QMetaType::QString) {
    values.collapsedCards.insert(cards.toString().toStdString());  // INI files keep a one-element list as text
  }
  QVariant machine = settings_->value("machineFilter");
  if (machine.typeId() == QMetaType::QString) values.machineFilter = machine.toString().toStdString();
  return values;
}

void PanelPreferences::writeMode(PanelMode mode) { settings_->setValue("panelMode", q(std::string(rawValue(mode)))); }

void PanelPreferences::writeOnlyActive(bool onlyActive) { settings_->setValue("onlyActive", onlyActive); }

void PanelPreferences::writePausedOpen(bool pausedOpen) { settings_->setValue("pausedCollapsed", !pausedOpen); }

void PanelPreferences::writeCollapsedCards(const std::set<std::string>& ids) {
  QStringList list;
  for (const std::string& id : ids) list << q(id);
  settings_->setValue("collapsedCards", list);
}

void PanelPreferences::writeMachineFilter(const std::optional<std::string>& machine) {
  // An empty text would be read back as a filter that is set; only a missing key gives none.
  if (machine) settings_->setValue("machineFilter", q(*machine));
  else settings_->remove("machineFilter");
}

}  // namespace murvo
