/*
 * Edits the start profiles through a row of controls for each, with the default choice and two
 * switches below them. A user's action copies the configuration, alters the copy and hands it to
 * the settings state; no widget keeps a version of its own to be saved later. The way back is the
 * context's change signal: for the configuration it runs a refresh that reuses rows by profile id
 * and pushes stored values into the controls. That push must not look like user input, so it
 * relies on signals that only user edits raise, or on blocked ones.
 */
#include "Skiffwatch/Views/Settings/ProfileSettings.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WheelGuard.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"

namespace murvo {

namespace {

constexpr int nameWidth = 120;
constexpr int pickerWidth = 130;

// Fills `picker` with `options` and shows `value`: its option, or the value itself when no option has it.
void fill(QComboBox* picker, const std::vector<ProfileOption>& options, const std::string& value) {
  // Clearing and refilling moves the current index and the edit text several times; with signals
  // blocked, nobody sees the states in between.
  QSignalBlocker quiet(picker);
  picker->clear();
  for (const ProfileOption& option : options) picker->addItem(qtext(option.title), qtext(option.value));
  // A value that no option carries gives -1, which leaves an editable picker with an empty text.
  // The value is then written in by hand, so a hand-typed model still shows after a refresh.
  int index = picker->findData(qtext(value));
  picker->setCurrentIndex(index);
  if (index < 0 && picker->isEditable()) picker->setEditText(qtext(value));
}

QComboBox* valuePicker() {
  auto picker = new QComboBox;
  picker->setEditable(true);
  // A typed text must not become an option of the list by itself: it is checked and stored in
  // choose(), and the options come from fill() alone.
  picker->setInsertPolicy(QComboBox::NoInsert);
  picker->setFixedWidth(pickerWidth);
  takeWheelOnlyWithFocus(picker);
  return picker;
}

}  // namespace

// Builds the controls empty; the owner has to call setProfile() before the row shows anything. The
// row remembers the id and not the profile, so each edit looks the profile up again in the current
// configuration.
ProfileRow::ProfileRow(SettingsState& settings, std::string id, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      id_(std::move(id)),
      name_(new QLineEdit),
      model_(valuePicker()),
      effort_(valuePicker()) {
  auto layout = row(this, 8);
  name_->setFixedWidth(nameWidth);
  layout->addWidget(name_, 0, Qt::AlignVCenter);
  layout->addWidget(model_, 0, Qt::AlignVCenter);
  layout->addWidget(effort_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  // Works on a copy of the whole configuration and erases by id, so a profile that is already gone
  // leaves the list as it was.
  auto remove = new IconButton(24, new SymbolView("minus.circle", 13, &Theme::fg2), [this] {
    WayfellConfig config = settings_.config();
    std::erase_if(config.profiles, [this](const StartProfile& profile) { return profile.id == id_; });
    settings_.setConfig(std::move(config));
  });
  delete_ = remove;
  layout->addWidget(remove, 0, Qt::AlignVCenter);

  // textEdited fires for typing but not for setText(), so setProfile() can fill the field without
  // writing back. An emptied field stores no name at all instead of an empty one, which brings the
  // placeholder back.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    change([&](StartProfile& profile) {
      profile.name = text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
    });
  });
  choose(model_, &StartProfile::model);
  choose(effort_, &StartProfile::effort);
}

// Applies `edit` to a copy and passes it on only when something differs. Picking the value already
// stored, or leaving a field unchanged, thus causes no configuration change. An id that no profile
// has leaves the copy equal, so nothing is written either.
void ProfileRow::change(const std::function<void(StartProfile&)>& edit) {
  WayfellConfig config = settings_.config();
  for (StartProfile& profile : config.profiles)
    if (profile.id == id_) edit(profile);
  if (config != settings_.config()) settings_.setConfig(std::move(config));
}

// A picked option stores its value; a typed text stores the value of the option titled so, else the text itself
// when it is a safe value, and is refused otherwise.
void ProfileRow::choose(QComboBox* picker, std::string StartProfile::*field) {
  // Only a choice by the user raises activated, so refilling the picker stores nothing.
  connect(picker, &QComboBox::activated, this, [this, picker, field](int index) {
    std::string value = picker->itemData(index).toString().toStdString();
    change([&](StartProfile& profile) { profile.*field = value; });
  });
  // Raised on Return and when the field loses the focus, so a half-typed value is never checked.
  connect(picker->lineEdit(), &QLineEdit::editingFinished, this, [this, picker, field] {
    QString typed = picker->currentText().trimmed();
    // The match covers the whole title but ignores case: with an option titled "Fast" and valued
    // "f1", typing " fast " stores "f1". Text that matches no title goes on as it stands, trimmed.
    int titled = picker->findText(typed, Qt::MatchFixedString);
    std::string value = titled >= 0 ? picker->itemData(titled).toString().toStdString() : typed.toStdString();
    if (titled < 0 && !acceptableProfileValue(value)) {
      emit refused(qtext(profileValueProblem(value)));
      // Puts the stored value back in place of the refused text. setProfile() leaves a picker
      // alone while it has the focus, so after Return the text stays there for correcting, and
      // after leaving the field it is replaced.
      for (const StartProfile& profile : settings_.config().profiles)
        if (profile.id == id_) setProfile(profile, place_);
      return;
    }
    change([&](StartProfile& profile) { profile.*field = value; });
  });
}

// Safe to call while the user types: the name is set only if it differs, which keeps the cursor,
// and a picker whose field has the focus is not refilled. nameControls() comes last because it
// reads the name and placeholder set here.
void ProfileRow::setProfile(const StartProfile& profile, std::size_t place) {
  place_ = place;
  QString name = qtext(profile.name.value_or(""));
  if (name_->text() != name) name_->setText(name);
  name_->setPlaceholderText(qtext(profileShortName(profile)));
  if (!model_->lineEdit()->hasFocus()) fill(model_, profileModelOptions(profile), profile.model);
  if (!effort_->lineEdit()->hasFocus()) fill(effort_, profileEffortOptions(), profile.effort);
  nameControls();
}

// Each control says its profile by the name its field shows: the profile's own name, else the placeholder (the
// built-in profile's name, the model); by the profile's place among them when the field shows neither, holding only
// blanks. The name field says the place alone: its name stays as it is while a name is typed into it, and it never
// reads as one name while holding another.
void ProfileRow::nameControls() {
  const QString kind = qtext("Profil", "profile");
  const QString place = QString::number(place_);
  const QString typed = name_->text();
  const bool blank = typed.trimmed().isEmpty();
  const bool hiddenByBlanks = blank && !typed.isEmpty();
  // For the second profile with placeholder "Opus": a typed "Review" gives "Review", an empty
  // field gives "Opus", and two blanks give "2", since blanks hide the placeholder on screen too.
  const QString profile = !blank                                                 ? typed
                          : hiddenByBlanks || name_->placeholderText().isEmpty() ? place
                                                                                 : name_->placeholderText();
  nameForReaders(name_, ofItem(qtext("Name", "Name"), kind, place));
  nameComboBoxForReaders(*model_, ofItem(qtext("Modell", "Model"), kind, profile));
  nameComboBoxForReaders(*effort_, ofItem(qtext("Aufwand", "Effort"), kind, profile));
  nameForReaders(delete_, ofItem(qtext("Entfernen", "Remove"), kind, profile));
}

// Creates every control before the first refresh(), which writes to all of them.
ProfileSettings::ProfileSettings(SettingsState& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  ProfileSettingsTexts texts = profileSettingsTexts();
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto rowsHolder = new QWidget;
  rowsLayout_ = new QVBoxLayout(rowsHolder);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(6);
  column->addWidget(rowsHolder);
  problem_ = new TextLabel({}, &Theme::red);
  problem_->setWordWrap(true);
  problem_->hide();
  column->addWidget(problem_);

  auto add = new QPushButton(qtext(texts.addProfile));
  connect(add, &QPushButton::clicked, this,
          [this] { edit([](WayfellConfig& config) { config.profiles.push_back(newStartProfile()); }); });
  add_ = add;
  column->addWidget(add, 0, Qt::AlignLeft);

  default_ = new QComboBox;
  default_->setAccessibleName(qtext(texts.defaultProfile));
  takeWheelOnlyWithFocus(default_);
  auto defaultRow = new QWidget;
  auto line = row(defaultRow, 8);
  auto defaultLabel = new TextLabel(qtext(texts.defaultProfile));
  defaultLabel->setBuddy(default_);  // read with the box, which a screen reader names by its choice
  line->addWidget(defaultLabel);
  line->addWidget(default_, 1);
  column->addWidget(defaultRow);
  // Reads the id from the item's data, since titles are only for display.
  connect(default_, &QComboBox::activated, this, [this](int index) {
    std::string id = default_->itemData(index).toString().toStdString();
    edit([&](WayfellConfig& config) { config.defaultProfile = id; });
  });

  hints_ = new QCheckBox(qtext(texts.modelHints));
  column->addWidget(hints_);
  column->addWidget(caption(qtext(texts.modelHintsCaption)));
  // toggled also fires when code changes the box, unlike activated above, which is why refresh()
  // blocks both switches.
  connect(hints_, &QCheckBox::toggled, this, [this](bool on) { edit([&](WayfellConfig& c) { c.modelAdvisor = on; }); });
  remote_ = new QCheckBox(qtext(texts.remoteControl));
  column->addWidget(remote_);
  column->addWidget(caption(qtext(texts.remoteControlCaption)));
  connect(remote_, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](WayfellConfig& c) { c.remoteControl = on; }); });

  connect(&settings_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::config) refresh();
  });
  refresh();
}

// The counterpart of ProfileRow::change() for settings outside a single profile, with the same
// rule that an unchanged copy is dropped.
void ProfileSettings::edit(const std::function<void(WayfellConfig&)>& change) {
  WayfellConfig config = settings_.config();
  change(config);
  if (config != settings_.config()) settings_.setConfig(std::move(config));
}

void ProfileSettings::refresh() {
  const WayfellConfig& config = settings_.config();
  // A refusal message lasts until the next configuration change. Emptying the layout afterwards
  // deletes only its items; the row widgets live on and are added again in the configuration's
  // order.
  problem_->hide();
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
  std::size_t place = 0;
  for (const StartProfile& profile : config.profiles) {
    ++place;
    // Asks for the row by id and passes a maker for a new one. The refusal signal is connected
    // inside the maker, so a reused row does not get a second connection.
    ProfileRow* row = rows_.take(profile.id, [&] {
      auto made = new ProfileRow(settings_, profile.id);
      connect(made, &ProfileRow::refused, this, [this](const QString& problem) {
        problem_->setText(problem);
        problem_->show();
      });
      return made;
    });
    row->setProfile(profile, place);
    rowsLayout_->addWidget(row);
    row->show();
  }
  // Has to follow the loop, once the row of every current profile has been asked for.
  rows_.sweep();
  {
    QSignalBlocker quiet(default_);
    default_->clear();
    for (const ProfileOption& option : defaultProfileOptions(config))
      default_->addItem(qtext(option.title), qtext(option.value));
    // A default id that is not among the options gives -1, and the box then shows no choice.
    default_->setCurrentIndex(default_->findData(qtext(config.defaultProfile)));
  }
  // Without the blockers each changed switch would call edit() in the middle of the refresh, only
  // to find the configuration equal.
  QSignalBlocker quietHints(hints_), quietRemote(remote_);
  hints_->setChecked(config.modelAdvisor);
  remote_->setChecked(config.remoteControl);
}

}  // namespace murvo
