/*
 * Builds the settings form and keeps it in step with the model in both directions. A control's
 * handler changes a copy of the configuration through edit or calls the settings state directly;
 * the model then announces the change, and modelChanged saves if needed and redraws. Redrawing
 * runs the readers, small functions that each section registers with bind and that copy model
 * values into its controls. A language change throws the whole form away and builds it again,
 * carrying over focus, scroll position and unsaved field text. Readers hold plain pointers to the
 * controls of the current form, so they must be dropped together with it.
 */
#include "Skiffwatch/Views/Settings/SettingsView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Model/UserAccount.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WheelGuard.hpp"
#include "Skiffwatch/Views/Phone/PhoneSettingsSection.hpp"
#include "Skiffwatch/Views/Settings/ProfileSettings.hpp"
#include "Skiffwatch/Views/Settings/ServerSettingsSection.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr qreal reportSize = 10.5;

// A label beside a control that takes the rest of the row. The label is the control's buddy: a screen reader, which
// names a combo box by its choice, reads the label with it.
QWidget* labelled(const QString& label, QWidget* control) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new TextLabel(label);
  text->setBuddy(control);
  layout->addWidget(text, 0);
  control->setAccessibleName(label);
  control->setParent(row);
  layout->addWidget(control, 1);
  return row;
}

// Fields whose text is kept only in the field until a button takes it (a new server's address, the project folders
// for a server's set-up): a form made anew takes over what was typed there.
const char* const draftFields[] = {"newServerHost", "serverRoots"};

// What the fields hold, field by field in the form's order.
std::map<QString, QStringList> typedDrafts(const QWidget* form) {
  // On the first build there is no form yet, and the empty map makes restoreDrafts do nothing.
  std::map<QString, QStringList> typed;
  if (!form) return typed;
  for (const char* name : draftFields)
    for (const QLineEdit* field : form->findChildren<QLineEdit*>(QLatin1String(name)))
      typed[QLatin1String(name)].append(field->text());
  return typed;
}

// Matches texts to fields by name and position. If the serverRoots fields held "", "/srv/a" and
// "", the second such field of the new form gets "/srv/a"; this works because typedDrafts records
// empty fields too.
void restoreDrafts(const QWidget& form, const std::map<QString, QStringList>& typed) {
  for (const auto& [name, texts] : typed) {
    const QList<QLineEdit*> fields = form.findChildren<QLineEdit*>(name);
    // The new form may have more or fewer fields than the old one, so the shorter length sets the
    // limit. A field that already holds text is left alone.
    for (qsizetype i = 0; i < std::min(fields.size(), texts.size()); ++i)
      if (fields[i]->text().isEmpty()) fields[i]->setText(texts[i]);
  }
}

}  // namespace

SettingsView::SettingsView(const ModelParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts), saveRule_(parts.settings.config()) {
  // saveRule_ was seeded above with the current configuration, so merely opening the window writes
  // nothing.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area around the form, which a screen reader reads as an unnamed filler, never takes the focus: a click
  // beside the controls leaves it where it was. The form scrolls to each control the keys reach.
  scroll_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(scroll_);
  // The form is built before the model is connected, so modelChanged always finds a form to work
  // on.
  build();
  connect(&parts_.view.model, &ModelContext::changed, this, &SettingsView::modelChanged);
  closeWindowOnEscapeOrCtrlW(*this);
}

bool SettingsView::focusNextPrevChild(bool next) {
  // When the reading-order move reports that it did nothing, Qt's own Tab handling takes over.
  return moveFocusInReadingOrder(*this, next) || QWidget::focusNextPrevChild(next);
}

// Enter presses the form's push button the keys are on, as Space does. A segment of a picker is chosen by the arrows
// and Space; a field's Enter is its own.
void SettingsView::keyPressEvent(QKeyEvent* event) {
  // focusWidget() also names a child that would get the focus once the window is active, so
  // hasFocus() is checked as well. Checkable buttons are left out, and a key that pressOnEnter
  // does not take goes on to QWidget.
  auto* button = qobject_cast<QPushButton*>(focusWidget());
  if (button && button->hasFocus() && !button->isCheckable() && pressOnEnter(*button, *event)) return;
  QWidget::keyPressEvent(event);
}

void SettingsView::showEvent(QShowEvent* event) {
  // This has to come before refresh, because the reader in general() draws the login box from this
  // member and does not ask again. Reading it on each show picks up a change made while the window
  // was closed.
  launchAtLogin_ = parts_.settings.launchesAtLogin();
  refresh();
  QWidget::showEvent(event);
  startOnTheFirstControl();
}

// The window opens with the focus where the first Tab would take it. A window opened again keeps the control the
// focus was left on.
void SettingsView::startOnTheFirstControl() {
  if (window()->focusWidget()) return;
  // The stops are collected only after the readers have run, so the choice is made on the form's
  // current state.
  std::vector<QWidget*> stops = tabStops(*this);
  if (!stops.empty()) stops.front()->setFocus(Qt::OtherFocusReason);
}

// Reads the titles from the sections actually built, in the order they stand in the form.
std::vector<std::string> SettingsView::sectionHeaders() const {
  std::vector<std::string> headers;
  for (const FormSection* section : sections_) headers.push_back(section->header().toStdString());
  return headers;
}

// The control that had the focus in the old form passes it to its counterpart in the new one, and the text typed
// into a field that does not store it goes along.
void SettingsView::build() {
  // Focus, typed text and scroll position all have to be taken before the old form is removed,
  // because nothing can be read from it afterwards. On the first build the scroll area has no
  // widget and there is nothing to carry over.
  FocusPlace focus(*this, nullptr, KeptFocus::any);
  const std::map<QString, QStringList> typed = typedDrafts(scroll_->widget());
  int scrolled = scroll_->verticalScrollBar()->value();
  // A control of the old form may be the one that changed the language: it goes once its signal returned.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  // The old readers point at controls that are about to be deleted; a refresh that still ran them
  // would touch freed memory. The section pointers go for the same reason.
  readers_.clear();
  sections_.clear();
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(18);
  auto* saveProblem = caption({}, &Theme::red);
  column->addWidget(saveProblem);
  // The caption always exists and is merely hidden while there is no problem, so a failed save can
  // appear without a rebuild.
  bind([this, saveProblem] {
    const auto& problem = parts_.settings.configSaveProblem();
    saveProblem->setVisible(problem.has_value());
    saveProblem->setText(problem ? qtext(*problem) : QString());
  });
  // Checked once per build and not bound to a reader, so the notice stays for as long as this form
  // does.
  if (const auto& kept = parts_.settings.unreadableConfigCopy()) {
    auto* unreadable = caption(qtext(SettingsTexts::unreadableConfig(kept->string())), &Theme::orange);
    unreadable->setObjectName("unreadableConfig");
    // Selectable, so that the path of the kept copy can be copied out of the message.
    unreadable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(unreadable);
  }
  // The order must match SettingsTexts::sectionHeaders. The cast is needed because a braced list
  // in a range-for must have a single element type, and the other entries are already FormSection
  // pointers. The entries are evaluated from left to right, so the readers register from top to
  // bottom as well.
  for (FormSection* section : {projectFolders(), display(), startProfiles(), tokens(), arrangeTerminals(), phone(),
                               static_cast<FormSection*>(new ServerSettingsSection(
                                   parts_.settings, parts_.remote, [this](const auto& change) { edit(change); })),
                               terminal(), integration(), general()}) {
    sections_.push_back(section);
    column->addWidget(section);
  }
  column->addStretch();
  scroll_->setWidget(content_);
  // The drafts go in after all sections exist, since the fields are looked up by object name below
  // the new content.
  restoreDrafts(*content_, typed);
  scroll_->verticalScrollBar()->setValue(scrolled);
  // Comes last: the counterpart of the control that had the focus must already be part of the
  // window.
  focus.restore();
}

// Runs the reader once straight away, so a control shows its value before any model change
// arrives, and then keeps it for every later refresh. The reader may capture controls of the
// current form, since build clears the list before it makes new ones.
void SettingsView::bind(std::function<void()> read) {
  read();
  readers_.push_back(std::move(read));
}

void SettingsView::refresh() {
  // Every reader runs on every refresh, whatever changed, so it must give the same result when
  // repeated. A reader must not call bind or build: both alter this vector while it is being
  // walked.
  for (const auto& read : readers_) read();
}

void SettingsView::modelChanged(ModelValue value) {
  using Value = ModelValue;
  // needsSave remembers the value it is given, so it is asked only when the configuration itself
  // was announced. The save comes before the language check, because that check returns early.
  if (value == Value::config && saveRule_.needsSave(parts_.settings.config())) parts_.settings.saveConfig();
  // Labels are fixed when their controls are made, so a new language needs a new form. No refresh
  // follows, as bind has already run each new reader.
  if (value == Value::language) return build();
  if (value == Value::launchAtLogin) launchAtLogin_ = parts_.settings.launchesAtLogin();
  // Lists the values that some reader draws from; anything else leaves the form untouched. A
  // reader that starts to use another model value needs that value added here, or its control goes
  // stale.
  switch (value) {
    case Value::config:
    case Value::integrationInstalled:
    case Value::statusLineInstalled:
    case Value::titleControlInstalled:
    case Value::usage:
    case Value::configSaveProblem:
    case Value::notificationServiceMissing:
    case Value::launchAtLogin:
      break;
    default:
      return;
  }
  refresh();
}

// Works on a copy, so the model only ever sees a complete change, and setConfig is the single way
// by which these handlers store it.
void SettingsView::edit(const std::function<void(WayfellConfig&)>& change) {
  WayfellConfig config = parts_.settings.config();
  change(config);
  // Stops an edit that changes nothing. If a control reports the value it already shows, say 14
  // paused days set to 14 again, the model is not called and no further round of redrawing starts.
  if (config == parts_.settings.config()) return;
  parts_.settings.setConfig(std::move(config));
}

// The report is a member of the view and not a model value, so no announcement would redraw it;
// hence the refresh here. It also outlives a rebuild, and the new form shows it again.
void SettingsView::setReport(std::string text) {
  report_ = std::move(text);
  refresh();
}

// ---- Section 1: project folders ----

FormSection* SettingsView::projectFolders() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[0]));
  auto* list = section->add(new QWidget);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  // Remembers the folders drawn last. It starts as nullopt and not as an empty list, so the first
  // run counts as a change even with no folders configured and gets as far as hiding the list. The
  // shared pointer lets the reader keep this state between runs.
  auto shown = std::make_shared<std::optional<std::vector<std::string>>>();
  // A folder's remove button that had the focus passes it to the control that takes its place.
  bind([this, list, rows, shown] {
    const auto& roots = parts_.settings.config().projectRoots;
    // Without this check every unrelated change, such as a new usage value, would tear down and
    // rebuild the rows.
    if (*shown == roots) return;
    *shown = roots;
    // Taken before the rows are deleted, while the focused button still exists.
    FocusPlace focus(*this, list, KeptFocus::any);
    // takeAt hands over the layout item but not the widget in it, so both are deleted.
    while (QLayoutItem* item = rows->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    list->setVisible(!roots.empty());
    for (const std::string& root : roots) {
      // The handler holds its own copy of the folder name, because the list it came from changes
      // when the folder is removed.
      QWidget* row = folderRow(
          "folder", root, [this, root] { parts_.settings.removeRoot(root); }, list);
      rows->addWidget(row);
      row->show();  // at once, not once the layout comes round to it: the focus may pass to it now
    }
    focus.restore();
  });
  auto* add = new QPushButton(qtext("Ordner hinzuf\u00fcgen \u2026", "Add folder \u2026"));
  add->setObjectName("addFolder");
  connect(add, &QPushButton::clicked, this, [this] { parts_.settings.addRootViaPanel(); });
  // The fixed size policy keeps the button at its natural size instead of stretching it across the
  // section.
  section->add(add)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  section->setFooter(qtext("Jeder Unterordner gilt als Projekt.", "Every subfolder counts as a project."));
  return section;
}

// ---- Section 2: display ----

FormSection* SettingsView::display() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[1]));
  // The pickers store the first half of the chosen pair. Picking a language changes only the
  // configuration here; the form is rebuilt once the model announces the language.
  auto* language = section->add(
      new SegmentedPicker(qtext("Sprache", "Language"), SettingsTexts::languageChoices(),
                          [this](const std::string& value) { edit([&](WayfellConfig& c) { c.language = value; }); }));
  language->setObjectName("language");
  auto* appearance = section->add(
      new SegmentedPicker(qtext("Erscheinungsbild", "Appearance"), SettingsTexts::appearanceChoices(),
                          [this](const std::string& value) { edit([&](WayfellConfig& c) { c.appearance = value; }); }));
  appearance->setObjectName("appearance");
  // The stepper is given 1 and 90 as its bounds and gets its label from the presenter for the
  // number shown.
  auto* days = section->add(new LabelledStepper(SettingsTexts::pausedDaysLabel, 1, 90, [this](int value) {
    edit([&](WayfellConfig& c) { c.pausedDays = value; });
  }));
  days->setObjectName("pausedDays");
  bind([this, language, appearance, days] {
    language->setValue(parts_.settings.config().language);
    appearance->setValue(parts_.settings.config().appearance);
    days->setValue(parts_.settings.config().pausedDays);
  });
  return section;
}

// ---- Section 3: start profiles ----

FormSection* SettingsView::startProfiles() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[2]));
  // No reader is bound here, because ProfileSettings works on the settings state itself.
  section->add(new ProfileSettings(parts_.settings));
  section->setFooter(
      qtext("Startet Claude mit --model und --effort. Standard je Projekt in den Details; Rechtsklick auf "
            "\u25b6 w\u00e4hlt ein anderes Profil.",
            "Starts Claude with --model and --effort. Per-project default in the details; right-click "
            "\u25b6 to pick another profile."));
  return section;
}

// ---- Section 4: the integration's token switches ----

FormSection* SettingsView::tokens() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[3]));
  for (const SettingsTexts::TokenSwitch& each : SettingsTexts::tokenSwitches()) {
    auto* box = section->add(new QCheckBox(qtext(each.label)));
    section->addExplanation(qtext(each.explanation));
    // Copied out of the loop variable, which refers to an element of a temporary list that is gone
    // once the loop ends. The handler and the reader both outlive it.
    auto field = each.field;
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { edit([&](WayfellConfig& c) { c.integration.*field = on; }); });
    bind([this, box, field] { setCheckedQuietly(box, parts_.settings.config().integration.*field); });
  }
  section->setFooter(qtext(
      "Grundlast: Skill-Beschreibungen \u2248110 Tokens je Session, /murvo \u2248320 je Aufruf plus Abschnitte, "
      "\u201emurvo show\u201c \u2248240. Gilt ab der n\u00e4chsten Session; die Skills schreibt der Murvo selbst. Die "
      "Todo-Regel in der globalen CLAUDE.md beim Abschalten ggf. mit entfernen.",
      "Base load: skill descriptions \u2248110 tokens per session, /murvo \u2248320 per call plus sections, "
      "\u201cmurvo "
      "show\u201d \u2248240. Applies from the next session; Murvo writes the skills itself. When you turn the todo "
      "list "
      "off, also remove a todo rule from your global CLAUDE.md."));
  return section;
}

// ---- Section 5: arranging terminals ----

FormSection* SettingsView::arrangeTerminals() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[4]));
  // Works directly on the arrangement part of the model, so no reader is needed for it; only the
  // checkbox below is bound.
  section->add(new ScreenSelectionView(parts_.arrangement));
  auto* automatic =
      section->add(new QCheckBox(qtext("Claude-Terminals automatisch einordnen", "Auto-arrange Claude terminals")));
  connect(automatic, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](WayfellConfig& c) { c.autoArrange = on; }); });
  bind([this, automatic] { setCheckedQuietly(automatic, parts_.settings.config().autoArrange); });
  section->addExplanation(
      qtext("Sobald eine Session startet oder endet, werden alle Claude-Terminals auf den gew\u00e4hlten Monitoren neu "
            "verteilt "
            "(wie \u201eAnordnen\u201c). Verschiebt dabei auch offene Fenster.",
            "When a session starts or ends, all Claude terminals are redistributed across the selected displays (like "
            "\u201cArrange\u201d). This also moves open windows."));
  section->setFooter(
      qtext("Monitore anklicken, auf die die Claude-Terminals gleichm\u00e4\u00dfig verteilt werden. Die "
            "Auswahl wird gespeichert.",
            "Click the displays the Claude terminals are spread across evenly. The selection is saved."));
  return section;
}

// ---- Section 6: the phone ----

FormSection* SettingsView::phone() {
  // The cast yields null when the relay engine is not a RelayBridge, and that null is handed on to
  // the section.
  auto* relay = dynamic_cast<RelayBridge*>(&parts_.relayEngine);
  return new PhoneSettingsSection(parts_.settings, parts_.mobileEngine, relay, parts_.phoneSnapshot.macId(),
                                  parts_.machines.localName(), [this](const auto& change) { edit(change); });
}

// ---- Section 7, the servers, is `ServerSettingsSection` ----

// ---- Section 8: terminal ----

FormSection* SettingsView::terminal() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[7]));
  auto* program = new QComboBox;
  takeWheelOnlyWithFocus(program);
  program->addItem(QStringLiteral("Terminal"), QStringLiteral("Terminal"));
  // activated fires for a choice made by the user, even if the entry was already current. With a
  // single entry, choosing it is what writes "Terminal"; a different value in the configuration
  // stays until then.
  connect(program, &QComboBox::activated, this,
          [this](int) { edit([&](WayfellConfig& c) { c.terminalApp = "Terminal"; }); });
  section->add(labelled(qtext("Terminal-Programm", "Terminal app"), program));
  auto* command = new QLineEdit;
  command->setObjectName("claudeCommand");
  // textEdited reports only what the user types, not a setText from the reader, so filling the
  // field does not come back as an edit. Each keystroke is stored at once.
  connect(command, &QLineEdit::textEdited, this,
          [this](const QString& text) { edit([&](WayfellConfig& c) { c.claudeCommand = text.toStdString(); }); });
  section->add(labelled(qtext("Startbefehl f\u00fcr Claude", "Start command for Claude"), command));
  auto* titles = section->add(
      new QCheckBox(qtext("Terminal-Titel erg\u00e4nzen (z. B. \u201e\u25CF tarnby \u00b7 wartet auf dich\u201c)",
                          "Extend terminal titles (e.g. \u201c\u25CF tarnby \u00b7 waiting for you\u201d)")));
  titles->setObjectName("terminalTitles");
  connect(titles, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](WayfellConfig& c) { c.terminalTitles = on; }); });
  section->addExplanation(
      qtext("Nur bei Sessions, die auf dich warten oder eine Freigabe brauchen \u2013 w\u00e4hrend Claude "
            "arbeitet, zeigt Claude Code seinen eigenen Titel.",
            "Only for sessions waiting for you or needing approval \u2013 while Claude works, Claude "
            "Code shows its own title."));
  auto* ownTitles = section->add(
      new QCheckBox(qtext("Claudes eigene Titel abschalten \u2013 Murvo \u00fcbernimmt alle Terminal-Titel",
                          "Turn off Claude's own titles \u2013 Murvo sets all terminal titles")));
  ownTitles->setObjectName("titleControl");
  // The returned text is shown by the report label of the integration section, not beside this
  // box.
  connect(ownTitles, &QCheckBox::toggled, this, [this](bool on) { setReport(parts_.settings.setTitleControl(on)); });
  section->addExplanation(
      qtext("Setzt CLAUDE_CODE_DISABLE_TERMINAL_TITLE=1 in Claude Code (gilt f\u00fcr neu gestartete "
            "Sessions). Dann f\u00fcr alle Sessions: \u201e\u25CF Projekt \u00b7 arbeitet \u2014 Projekttitel\u201c.",
            "Sets CLAUDE_CODE_DISABLE_TERMINAL_TITLE=1 in Claude Code (for newly started sessions). "
            "Then for all sessions: \u201c\u25CF project \u00b7 working \u2014 project title\u201d."));
  section->addExplanation(
      qtext("\u201eTerminal\u201c ist das Terminalprogramm des Systems; die Sessions laufen darin in tmux.",
            "\u201cTerminal\u201d is the system's terminal emulator; the sessions run inside it in tmux."));
  bind([this, command, titles, ownTitles] {
    // While the user types, the configuration already equals the field, so the text is left alone.
    // Setting it again on each refresh would move the cursor to the end in the middle of a word.
    if (command->text().toStdString() != parts_.settings.config().claudeCommand)
      command->setText(qtext(parts_.settings.config().claudeCommand));
    setCheckedQuietly(titles, parts_.settings.config().terminalTitles);
    setCheckedQuietly(ownTitles, parts_.settings.titleControlInstalled());
    // This switch depends on the one above it: turning terminal titles off disables it but leaves
    // its check mark showing what is installed.
    ownTitles->setEnabled(SettingsAvailability::of(parts_.settings).titleSwitch);
  });
  return section;
}

// ---- Section 9: the integration ----

FormSection* SettingsView::integration() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[8]));
  auto* status = section->add(new QWidget);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  auto* symbol = new SymbolView("exclamationmark.circle", 16, &Theme::orange, status);
  auto* state = new TextLabel({}, std::nullopt, status);
  auto* setUp = new QPushButton(qtext("Einrichten / Aktualisieren", "Set up / Update"), status);
  setUp->setObjectName("setUp");
  setUp->setAccessibleName(
      qtext("Claude-Integration einrichten / aktualisieren", "Set up / Update Claude integration"));
  auto* remove = new QPushButton(qtext("Entfernen", "Remove"), status);
  remove->setObjectName("remove");
  remove->setAccessibleName(qtext("Claude-Integration entfernen", "Remove Claude integration"));
  statusRow->addWidget(symbol);
  statusRow->addWidget(state);
  statusRow->addStretch();
  statusRow->addWidget(setUp);
  statusRow->addWidget(remove);
  // Both buttons show what the call returned as the report, and setReport redraws the symbol and
  // the switches in the same step.
  connect(setUp, &QPushButton::clicked, this, [this] { setReport(parts_.settings.installIntegration()); });
  connect(remove, &QPushButton::clicked, this, [this] { setReport(parts_.settings.removeIntegration()); });

  auto* statusLine = section->add(
      new QCheckBox(qtext("Statuszeile von Claude Code erg\u00e4nzen", "Extend Claude Code's status line")));
  statusLine->setObjectName("statusLine");
  // The box is not trusted to show the outcome: setReport refreshes, and the reader sets it again
  // from statusLineInstalled(). If the installation did not take place, the check mark goes back.
  connect(statusLine, &QCheckBox::toggled, this, [this](bool on) { setReport(parts_.settings.setStatusLine(on)); });
  section->addExplanation(qtext(
      "Zweite Zeile in jeder Session: n\u00e4chster Schritt des Projekts, worauf es wartet, und welche anderen "
      "Sessions auf "
      "dich warten. Deine bisherige Statuszeile bleibt dar\u00fcber erhalten und kommt beim Ausschalten "
      "unver\u00e4ndert zur\u00fcck.",
      "Second line in every session: the project's next step, what it is waiting for, and which other sessions are "
      "waiting for you. Your existing status line stays above it and comes back unchanged when you turn this off."));
  auto* usage = section->add(
      new QCheckBox(qtext("Verbrauch (5h/7d) in der Statuszeile zeigen", "Show usage (5h/7d) in the status line")));
  usage->setObjectName("statusLineUsage");
  connect(usage, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](WayfellConfig& c) { c.statusLineUsage = on; }); });
  section->addExplanation(qtext("Bei eigener Statuszeile, die den Verbrauch schon zeigt, ausgeschaltet lassen.",
                                "Leave off if your own status line already shows usage."));
  auto* menuBar =
      section->add(new QCheckBox(qtext("Verbrauch (5h) am Tray-Symbol zeigen", "Show usage (5h) at the tray icon")));
  connect(menuBar, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](WayfellConfig& c) { c.menuBarUsage = on; }); });
  // Adds its row at this point of the section, so the call's position decides where the limits
  // appear.
  addUsageLimits(*section);
  auto* noUsage = section->add(
      caption(qtext("Der Verbrauch erscheint, sobald die Statuszeile erg\u00e4nzt ist und eine Session l\u00e4uft.",
                    "Usage appears once the status line is extended and a session is running."),
              &Theme::orange));
  auto* report = section->add(new WrappingLabel({}, std::nullopt));
  report->setObjectName("report");
  report->setFont(Fonts::monospaced(reportSize));
  report->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Captures the control pointers by value, because the reader runs long after this function's
  // local variables are gone.
  bind([=, this] {
    auto look = SettingsTexts::integrationState(parts_.settings.integrationInstalled());
    symbol->setName(look.symbol);
    symbol->setColor(look.installed ? &Theme::green : &Theme::orange);
    state->setText(qtext(look.text));
    auto availability = SettingsAvailability::of(parts_.settings);
    setCheckedQuietly(statusLine, parts_.settings.statusLineInstalled());
    statusLine->setEnabled(availability.statusLineSwitch);
    // Written as statusLineUsage but drawn from showUsageInStatusLine(), so the box shows the
    // setting that the configuration derives.
    setCheckedQuietly(usage, parts_.settings.config().showUsageInStatusLine());
    usage->setEnabled(availability.usageSwitch);
    setCheckedQuietly(menuBar, parts_.settings.config().menuBarUsage);
    noUsage->setVisible(!parts_.history.usage());
    // An empty report hides the label altogether, so it takes no space until an action has
    // returned some text.
    report->setVisible(!report_.empty());
    report->setText(qtext(report_));
  });
  section->setFooter(
      qtext("Richtet Hooks (Live-Status) sowie die Skills /murvo und /abschluss in Claude Code ein (/wayfell "
            "leitet weiter). Vorher wird eine Sicherung von settings.json angelegt.",
            "Sets up hooks (live status) and the skills /murvo and /abschluss in Claude Code (/wayfell "
            "redirects). A backup of settings.json is made first."));
  return section;
}

void SettingsView::addUsageLimits(FormSection& section) {
  auto* row = section.add(new QWidget);
  auto* flow = new FlowLayout(14, true, row);
  flow->addWidget(
      new TextLabel(qtext("Oben im Murvo-Fenster zeigen", "Show at the top of the Murvo window"), std::nullopt, row));
  // An empty list is enough as a start value here, unlike for the project folders: usageKeys
  // returns at least two keys, so the first run always builds the boxes.
  auto shown = std::make_shared<std::vector<SettingsTexts::UsageKey>>();
  auto boxes = std::make_shared<std::vector<QCheckBox*>>();
  bind([this, row, flow, shown, boxes] {
    auto keys = SettingsTexts::usageKeys(parts_.history.usage());
    // Rebuilds the boxes only when the keys or labels differ. New usage figures for the same
    // limits leave the boxes, and the focus on them, in place.
    if (keys != *shown) {
      // Deleting a widget also takes it out of its Qt layout, so only the list of pointers has to
      // be cleared by hand.
      for (QCheckBox* box : *boxes) delete box;
      boxes->clear();
      *shown = keys;
      for (const auto& key : keys) {
        auto* box = new QCheckBox(qtext(key.label), row);
        box->setObjectName(qtext("limit-" + key.key));
        // The key is copied into the handler, since the local list of keys ends with this run of
        // the reader.
        connect(box, &QCheckBox::toggled, this, [this, k = key.key](bool on) { parts_.settings.setUsageLimit(k, on); });
        flow->addWidget(box);
        boxes->push_back(box);
      }
    }
    // The configuration lists the hidden limits, so the check mark is the inverse: with only
    // seven_day in the list, "5h" is checked and "7d" is not. A limit reported for the first time
    // is therefore shown until it is switched off. Box i belongs to key i, because both lists were
    // filled in the same loop.
    const auto& hidden = parts_.settings.config().hiddenUsageLimits;
    for (std::size_t i = 0; i < keys.size(); ++i)
      setCheckedQuietly((*boxes)[i], std::find(hidden.begin(), hidden.end(), keys[i].key) == hidden.end());
  });
}

// ---- Section 10: general ----

FormSection* SettingsView::general() {
  auto* section = new FormSection(qtext(SettingsTexts::sectionHeaders()[9]));
  auto* notifications = section->add(new QCheckBox(qtext("Mitteilungen bei Freigabe, Warten und vollem Kontext",
                                                         "Notifications for approvals, waiting and full context")));
  connect(notifications, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](WayfellConfig& c) { c.notifications = on; }); });
  auto* unserved = section->add(caption(qtext(SettingsTexts::notificationServiceMissing()), &Theme::orange));
  unserved->setObjectName("notificationServiceMissing");
  // The bounds are 1 and 60 minutes. The stepper can be operated only while notifications are on,
  // but its value is kept while they are off.
  auto* waiting = section->add(new LabelledStepper(SettingsTexts::waitingMinutesLabel, 1, 60, [this](int value) {
    edit([&](WayfellConfig& c) { c.notifyWaitingMinutes = value; });
  }));
  waiting->setObjectName("waitingMinutes");
  auto* edge = section->add(
      new QCheckBox(qtext("Farbige Signalkante am Fensterrand", "Colored signal edge at the window border")));
  connect(edge, &QCheckBox::toggled, this, [this](bool on) { edit([&](WayfellConfig& c) { c.signalEdge = on; }); });
  auto* name = new QLineEdit;
  name->setObjectName("userName");
  connect(name, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Clearing the field, or leaving only white space in it, removes the stored name, and the
    // placeholder takes its place.
    edit([&](WayfellConfig& c) { c.userName = SettingsTexts::storedUserName(text.toStdString()); });
  });
  section->add(labelled(qtext("Name f\u00fcr Hinweise", "Name for hints"), name));
  section->addExplanation(
      qtext("Erscheint als Markierung bei \u201eWas du tun musst\u201c. Leer = Vorname des Benutzerkontos.",
            "Shown as the label for \u201cwhat you need to do\u201d and used in the skills. Empty = first "
            "name of the computer's user."));
  auto* login = section->add(new QCheckBox(qtext("Beim Anmelden starten", "Launch at login")));
  login->setObjectName("launchAtLogin");
  connect(login, &QCheckBox::toggled, this, [this](bool on) {
    // The member is set first, so that a refresh triggered by the call below draws the new state
    // and not the old one.
    launchAtLogin_ = on;
    // Skips the call when the wanted state is already in force. If the model then announces
    // launchAtLogin, modelChanged reads the actual state back into the member.
    if (on != parts_.settings.launchesAtLogin()) parts_.settings.setLaunchAtLogin(on);
  });
  section->add(
      caption(qtext("Updates kommen mit den Paketen deines Systems.", "Updates come with your system's packages.")));
  auto* buttons = section->add(new QWidget);
  auto* flow = new FlowLayout(8, true, buttons);
  // Makes one button of the row and returns it, so that a caller can set more on it, as the last
  // one does with its object name. The reference captures are fine because the helper is used only
  // inside this function; the action itself is moved into the connection.
  auto button = [&](const QString& title, std::function<void()> action) {
    auto* each = new QPushButton(title, buttons);
    connect(each, &QPushButton::clicked, this, std::move(action));
    flow->addWidget(each);
    return each;
  };
  button(qtext("Nach Updates suchen \u2026", "Check for updates \u2026"),
         [this] { parts_.view.hooks.onCheckUpdates(); });
  button(qtext("\u00dcber dunmerrow Murvo", "About dunmerrow Murvo"), [this] { parts_.view.hooks.onShowAbout(); });
  button(qtext("Feedback senden \u2026", "Send feedback \u2026"), [this] { parts_.view.hooks.onSendFeedback(); });
  button(qtext("Einrichtungsassistent \u2026", "Setup assistant \u2026"), [this] {
    parts_.view.hooks.onShowOnboarding();
  })->setObjectName("setupAssistant");
  bind([=, this] {
    setCheckedQuietly(notifications, parts_.settings.config().notifications);
    // The warning needs both conditions: with notifications switched off, a missing service is of
    // no interest and stays hidden.
    unserved->setVisible(parts_.settings.config().notifications && parts_.settings.notificationServiceMissing());
    waiting->setValue(parts_.settings.config().notifyWaitingMinutes);
    waiting->setEnabled(SettingsAvailability::of(parts_.settings).waitingStepper);
    setCheckedQuietly(edge, parts_.settings.config().signalEdge);
    // Compares the stored form of the text and not the text itself. A field holding only spaces
    // stands for no name, which equals an unset userName, so the spaces are not wiped while the
    // user is still typing.
    if (SettingsTexts::storedUserName(name->text().toStdString()) != parts_.settings.config().userName)
      name->setText(qtext(parts_.settings.config().userName.value_or("")));
    // Set on each refresh from the account's label; "USER NAME" is offered as "User Name". Qt
    // shows it only while the field is empty.
    name->setPlaceholderText(qtext(SettingsTexts::namePlaceholder(parts_.account.label())));
    setCheckedQuietly(login, launchAtLogin_);
  });
  return section;
}

}  // namespace murvo
