/*
 * Shows the setup assistant one page at a time above a footer with dots, Back and the main button.
 * state_ holds the page number and the choices made so far; render() throws the current page away,
 * builds the one for state_.step, sets the footer by Onboarding::footer() and places the focus.
 * Because choices live in state_ and not in the widgets, they survive these rebuilds until setUp()
 * or finish() applies them. Folders and language go to the settings directly, and changes of the
 * configuration or the integration come back as a signal that renders again.
 */
#include "Skiffwatch/Views/Settings/OnboardingView.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Settings/SettingsPresenter.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

QString texts(std::string_view de, std::string_view en) { return qtext(L(de, en)); }

constexpr int pagePadding = 28;
constexpr int reportHeight = 90;

// One dot per page, the current one in the accent colour.
class PageDots : public QWidget {
 public:
  // Holds a reference to the view's state and reads the page number while painting, so a change of
  // page needs no setter, just update().
  PageDots(const OnboardingState& state, int steps, QWidget* parent) : QWidget(parent), state_(state), steps_(steps) {
    // Each dot is 7 wide with gaps of 6 between them: 5 steps give 35 + 24 = 59.
    setFixedSize(steps * 7 + (steps - 1) * 6, 7);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < steps_; ++i) {
      QColor color = theme.fg2;
      if (i == state_.step) color = theme.indigo;
      else color.setAlphaF(0.3);
      painter.setBrush(color);
      // The step of 13 is a dot plus its gap and must match the fixed width above: the fifth dot
      // starts at 52 and ends at 59.
      painter.drawEllipse(QRectF(i * 13, 0, 7, 7));
    }
  }

 private:
  const OnboardingState& state_;
  int steps_;
};

// Returns the page and hands out its layout through `layout`. The layout belongs to the widget;
// the widget has no parent until render() adds it to the page holder.
QWidget* page(int spacing, QVBoxLayout** layout) {
  auto* widget = new QWidget;
  *layout = new QVBoxLayout(widget);
  (*layout)->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
  (*layout)->setSpacing(spacing);
  return widget;
}

TextLabel* title(const QString& text) {
  auto* label = new TextLabel(text);
  label->setFont(Fonts::system(20, QFont::Bold));
  return label;
}

WrappingLabel* secondary(const QString& text) { return new WrappingLabel(text, &Theme::fg2); }

// The page's language row, if it has one.
SegmentedPicker* languageRow(const QWidget* page) {
  // Finds the picker by the object name welcomePage() gives it, so the two names must stay equal.
  // The other pages have no such row, and before the first render there is no page: both give
  // null.
  return page ? page->findChild<SegmentedPicker*>(QStringLiteral("language")) : nullptr;
}

}  // namespace

// Builds the fixed frame once: the page area, the divider and the footer. render() comes last,
// since it writes to the dots and to both buttons and fills the page area.
OnboardingView::OnboardingView(SettingsState& settings, std::function<void()> onFinish, int steps, Icon icon,
                               QWidget* parent)
    : QWidget(parent), settings_(settings), onFinish_(std::move(onFinish)), steps_(steps), icon_(std::move(icon)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The pages lie in a widget made before the footer's: a screen reader reads a page before its buttons, as they stand.
  auto* pages = new QWidget(this);
  pageHolder_ = new QVBoxLayout(pages);
  pageHolder_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pages, 1);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(divider);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(pagePadding, 14, pagePadding, 14);
  dots_ = new PageDots(state_, steps_, this);
  footer->addWidget(dots_, 0, Qt::AlignVCenter);
  footer->addStretch();
  // Neither button gets a text here; render() sets both each time, so they follow a change of
  // language.
  back_ = new QPushButton(this);
  back_->setObjectName("back");
  main_ = new QPushButton(this);
  main_->setObjectName("main");
  main_->setDefault(true);
  main_->setAutoDefault(true);
  footer->addWidget(back_);
  footer->addWidget(main_);
  column->addLayout(footer);
  // Needs no lower bound of its own: the footer offers Back from page 1 on, so the step does not
  // fall below 0.
  connect(back_, &QPushButton::clicked, this, [this] {
    --state_.step;
    render();
  });
  connect(main_, &QPushButton::clicked, this, &OnboardingView::advance);
  // The pages and the footer depend on these two values. A folder added or removed, for one, shows
  // up through this signal and not through its button's handler.
  connect(&settings_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::config || value == ModelValue::integrationInstalled) render();
  });
  closeWindowOnEscapeOrCtrlW(*this);
  render();
}

// Asks for the footer's rules again instead of looking at the button, because Return arrives here
// through keyPressEvent() even while the button is disabled. On the folders page without a folder
// it does nothing.
void OnboardingView::advance() {
  auto look =
      Onboarding::footer(state_, steps_, settings_.integrationInstalled(), !settings_.config().projectRoots.empty());
  if (!look.mainEnabled) return;
  // The last page finishes without raising the step, so the dots and the page stay as they are.
  if (look.finishes) return finish();
  ++state_.step;
  render();
}

// Enter presses the push button the keys are on (Back among them), as in a dialog; elsewhere it goes on as the main
// button does.
void OnboardingView::keyPressEvent(QKeyEvent* event) {
  // focusWidget() also names a child that would get the focus later, hence the hasFocus() test.
  // Checkable buttons are left out, so Enter on one of them goes on to the next page.
  auto* button = qobject_cast<QPushButton*>(focusWidget());
  if (button && button->hasFocus() && !button->isCheckable() && pressOnEnter(*button, *event)) return;
  // Other keys go to the base class, which lets them travel on to the parent.
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QWidget::keyPressEvent(event);
  advance();
}

// Rebuilds the page even when the step is the same, as the language, the folders or the
// integration may have changed. What has to outlast the old page must be read before it is taken
// out, or be kept in state_.
void OnboardingView::render() {
  SegmentedPicker* language = languageRow(page_);
  // Looked up while the old page still stands in the window; once it is detached, the focus can no
  // longer be traced to its language row.
  const bool onLanguage = language && language->isAncestorOf(window()->focusWidget());
  if (page_) {
    // The control that made the change may live on the page that goes: it goes once its signal returned. Out of
    // the window meanwhile, it cannot take the focus back (an arrow moves the focus after the segment it checked).
    pageHolder_->removeWidget(page_);
    page_->setParent(nullptr);
    page_->deleteLater();
  }
  // The numbers must agree with those the footer's rules use: 1 is the folders page and 2 the
  // integration page. Any step past 3 shows the closing page.
  switch (state_.step) {
    case 0:
      page_ = welcomePage();
      break;
    case 1:
      page_ = foldersPage();
      break;
    case 2:
      page_ = integrationPage();
      break;
    case 3:
      page_ = permissionsPage();
      break;
    default:
      page_ = donePage();
      break;
  }
  pageHolder_->addWidget(page_);
  // Qt does not show a child at once when it is added to a parent already on screen. Showing it
  // here means the focus below goes to a visible control; before the view itself is shown, the
  // page simply appears along with it.
  if (isVisible()) page_->show();
  // Worked out after the page was chosen and from the same state and settings, so page and buttons
  // agree.
  auto look =
      Onboarding::footer(state_, steps_, settings_.integrationInstalled(), !settings_.config().projectRoots.empty());
  back_->setText(texts("Zur\u00fcck", "Back"));
  back_->setVisible(look.back);
  main_->setText(qtext(look.main));
  main_->setEnabled(look.mainEnabled);
  // The dots read the step while painting, so a repaint is all they need.
  dots_->update();
  focusAfterRender(onLanguage);
}

// A language change makes the page anew: the focus stays on its language row, at the segment chosen. Otherwise the
// main button takes the keys, Return and Enter pressing it.
void OnboardingView::focusAfterRender(bool onLanguage) {
  // page_ is already the new page here, so this finds the new row. If the row is missing or has no
  // value, the main button takes the focus.
  SegmentedPicker* language = onLanguage ? languageRow(page_) : nullptr;
  std::optional<std::string> chosen = language ? language->value() : std::nullopt;
  if (chosen) language->segment(*chosen)->setFocus(Qt::OtherFocusReason);
  else main_->setFocus();
}

// Runs the integration with the two ticks as they stand and keeps its report in state_, where the
// rebuilt page finds it. A render caused by a signal during the call would come before the report
// is stored, so this one is needed to show it.
void OnboardingView::setUp() {
  state_.report = settings_.setUpIntegration(state_.withStatusLine, state_.withTitles);
  render();
}

void OnboardingView::finish() {
  // The choice made on the permissions page takes effect only here, and only if it differs from
  // the present setting. Closing the assistant earlier leaves the login start as it was.
  if (state_.launchAtLogin != settings_.launchesAtLogin()) settings_.setLaunchAtLogin(state_.launchAtLogin);
  // Works on a copy of the configuration, sets it back as a whole and saves it, so the mark that
  // the assistant is done is stored before the callback runs.
  WayfellConfig config = settings_.config();
  config.onboardingDone = true;
  settings_.setConfig(std::move(config));
  settings_.saveConfig();
  // Called last, when nothing here touches the view any more; the callback may be empty.
  if (onFinish_) onFinish_();
}

// Builds the logo with the product name, three points about the app and the language picker, the
// one control of this page.
QWidget* OnboardingView::welcomePage() {
  QVBoxLayout* layout;
  QWidget* widget = page(14, &layout);
  auto* head = new QHBoxLayout;
  head->setSpacing(16);
  // Keeps its own copy of the drawing function, so the picture can be drawn again in another ink
  // colour without going through the view.
  auto scaledIcon = [draw = icon_](const QColor& ink) {
    return draw(ink).scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  };
  const QString product = qtext(std::string(Brand::name));
  // Without a drawing function an empty label of the same fixed size takes the logo's place, and
  // the names beside it do not shift.
  QLabel* icon = icon_ ? new InkedPicture(scaledIcon) : new QLabel;
  icon->setObjectName("icon");
  icon->setFixedSize(72, 72);
  // A screen reader reads the logo as the product it stands for, not as an unnamed image.
  icon->setAccessibleName(product);
  head->addWidget(icon);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* name = new TextLabel(product);
  name->setFont(Fonts::system(24, QFont::Bold));
  names->addStretch();
  names->addWidget(name);
  names->addWidget(new TextLabel(QStringLiteral("AI Terminal Wayfell"), &Theme::fg2));
  names->addStretch();
  head->addLayout(names, 1);
  layout->addLayout(head);
  layout->addWidget(new WrappingLabel(texts(
      "Der Murvo beh\u00e4lt alle Claude-Code-Sessions in deinen Terminals im Blick \u2013 damit du mehrere Projekte "
      "gleichzeitig laufen lassen kannst, ohne etwas zu verpassen.",
      "Murvo keeps an eye on all Claude Code sessions in your terminals \u2013 so you can run several projects at once "
      "without missing anything.")));
  layout->addWidget(
      bulletRow("rectangle.stack",
                texts("Eine Karte je Projekt: arbeitet, wartet auf dich, braucht Freigabe \u2013 mit n\u00e4chstem "
                      "Schritt, Todo-Liste und Kontext.",
                      "One card per project: working, waiting for you, needs approval \u2013 with next step, "
                      "todo list and context.")));
  layout->addWidget(
      bulletRow("exclamationmark.bubble",
                texts("Mitteilung, wenn eine Session dich braucht; ein Klick springt ins richtige Terminal.",
                      "A notification when a session needs you; one click jumps to the right terminal.")));
  layout->addWidget(bulletRow("lock.shield", qtext(Onboarding::privacyText())));
  auto* language = new SegmentedPicker(texts("Sprache", "Language"), SettingsTexts::languageChoices(),
                                       [this](const std::string& value) {
                                         WayfellConfig config = settings_.config();
                                         // Picking the language already in use neither saves nor
                                         // rebuilds the page.
                                         if (config.language == value) return;
                                         config.language = value;
                                         settings_.setConfig(std::move(config));
                                         // Saved at once, so the choice holds even if the
                                         // assistant is closed before its end.
                                         settings_.saveConfig();
                                         // The texts are fixed when a page is built, so only a new
                                         // page shows the other language. The focus returns to
                                         // this row through focusAfterRender().
                                         render();
                                       });
  language->setObjectName("language");
  language->setValue(settings_.config().language);
  layout->addWidget(language);
  layout->addStretch();
  return widget;
}

QWidget* OnboardingView::foldersPage() {
  QVBoxLayout* layout;
  QWidget* widget = page(12, &layout);
  layout->addWidget(title(texts("Wo liegen deine Projekte?", "Where are your projects?")));
  layout->addWidget(
      secondary(texts("W\u00e4hle den Ordner, in dem deine Projektordner liegen (z. B. ~/Projekte). Jeder "
                      "Unterordner gilt als Projekt.",
                      "Choose the folder that contains your project folders (e.g. ~/Projects). Every "
                      "subfolder counts as a project.")));
  auto* rows = new QVBoxLayout;
  rows->setSpacing(6);
  // Draws one row per configured folder, each handler with its own copy of the path. Removing and
  // adding only change the settings; the list is redrawn by the configuration signal connected in
  // the constructor. Without any folder the list is empty and the main button stays disabled.
  for (const std::string& root : settings_.config().projectRoots)
    rows->addWidget(folderRow("folder.fill", root, [this, root] { settings_.removeRoot(root); }));
  layout->addLayout(rows);
  auto* add = new QPushButton(texts("Ordner hinzuf\u00fcgen \u2026", "Add folder \u2026"));
  add->setObjectName("addFolder");
  connect(add, &QPushButton::clicked, this, [this] { settings_.addRootViaPanel(); });
  layout->addWidget(add, 0, Qt::AlignLeft);
  layout->addStretch();
  return widget;
}

// Lets the user choose two options and run the set-up, then shows whether the integration is
// installed and what the last run reported. It can be run again, and the main button goes on in
// either case.
QWidget* OnboardingView::integrationPage() {
  QVBoxLayout* layout;
  QWidget* widget = page(10, &layout);
  layout->addWidget(title(texts("Claude Code verbinden", "Connect Claude Code")));
  layout->addWidget(
      secondary(texts("Damit der Murvo live sieht, was deine Sessions tun, tr\u00e4gt er Folgendes in Claude Code ein:",
                      "To see live what your sessions are doing, Murvo adds the following to Claude Code:")));
  layout->addWidget(
      bulletRow("bolt.horizontal", texts("Hooks f\u00fcr den Live-Status (Start, Prompt, fertig, Freigabe, Ende)",
                                         "Hooks for live status (start, prompt, done, approval, end)")));
  layout->addWidget(
      bulletRow("text.badge.checkmark",
                texts("Die Skills /murvo (Status, Todo-Liste) und /abschluss (sauber beenden) \u2013 knapp "
                      "gehalten, damit sie kaum Tokens kosten",
                      "The skills /murvo (status, todo list) and /abschluss (clean wrap-up) \u2013 kept short "
                      "so they cost hardly any tokens")));
  auto* statusLine =
      new QCheckBox(texts("Statuszeile von Claude Code erg\u00e4nzen", "Extend Claude Code's status line"));
  statusLine->setObjectName("withStatusLine");
  // Set from state_ before connecting, so a rebuilt page shows the earlier choice without firing
  // the handler.
  statusLine->setChecked(state_.withStatusLine);
  // Only remembered here: the tick reaches the integration when the set-up button is pressed, so
  // changing it later needs another run.
  connect(statusLine, &QCheckBox::toggled, this, [this](bool on) { state_.withStatusLine = on; });
  layout->addWidget(statusLine);
  auto* titles = new QCheckBox(texts("Claudes eigene Titel abschalten \u2013 Murvo \u00fcbernimmt alle Terminal-Titel",
                                     "Turn off Claude's own titles \u2013 Murvo sets all terminal titles"));
  titles->setObjectName("withTitles");
  titles->setChecked(state_.withTitles);
  connect(titles, &QCheckBox::toggled, this, [this](bool on) { state_.withTitles = on; });
  layout->addWidget(titles);
  auto* actions = new QHBoxLayout;
  auto* setUpButton = new QPushButton(qtext(Onboarding::setUpTitle(settings_.integrationInstalled())));
  setUpButton->setObjectName("setUp");
  setUpButton->setAutoDefault(false);
  connect(setUpButton, &QPushButton::clicked, this, &OnboardingView::setUp);
  actions->addWidget(setUpButton);
  if (settings_.integrationInstalled())
    actions->addWidget(stateLabel("checkmark.circle.fill", &Theme::green, texts("Eingerichtet", "Set up")));
  actions->addStretch();
  layout->addLayout(actions);
  // Empty until the set-up has returned a report in this window; after that the report shows each
  // time the page is built.
  if (!state_.report.empty()) {
    auto* report = new QLabel(qtext(state_.report));
    report->setObjectName("report");
    report->setFont(Fonts::monospaced(10.5));
    // Lets the user copy lines out of the report.
    report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    report->setWordWrap(true);
    report->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    // Tab reaches the report to scroll it; a screen reader reads it by what it is, then what it says.
    scroll->setAccessibleName(texts("Bericht der Einrichtung", "Set-up report"));
    scroll->setAccessibleDescription(report->text());
    // The scroll area takes ownership of the report label, so both go with the page.
    scroll->setWidget(report);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A short report takes only the room it needs; a longer one scrolls within this height and
    // does not push the caption below it away.
    scroll->setMaximumHeight(reportHeight);
    layout->addWidget(scroll);
  }
  layout->addWidget(
      caption(texts("Vorher wird eine Sicherung von ~/.claude/settings.json angelegt. Entfernen geht jederzeit in "
                    "den Einstellungen.",
                    "A backup of ~/.claude/settings.json is made first. You can remove everything any time in "
                    "the settings.")));
  layout->addStretch();
  return widget;
}

// Offers a check of the terminal control and the start at login. Neither is a condition for going
// on: the footer's rules do not look at the result of the check.
QWidget* OnboardingView::permissionsPage() {
  QVBoxLayout* layout;
  QWidget* widget = page(14, &layout);
  layout->addWidget(title(texts("Erlaubnisse", "Permissions")));
  layout->addWidget(
      secondary(texts("Zum Springen, Anordnen und Antworten steuert der Murvo die Terminal-Sessions \u00fcber tmux. "
                      "Hier pr\u00fcfst du, ob tmux erreichbar ist.",
                      "To jump, arrange and reply, Murvo drives the terminal sessions through tmux. Check here "
                      "that tmux can be reached.")));
  auto* row = new QHBoxLayout;
  auto* check = new QPushButton(texts("Terminal-Steuerung pr\u00fcfen", "Check terminal control"));
  check->setObjectName("checkTerminal");
  check->setAutoDefault(false);
  connect(check, &QPushButton::clicked, this, [this] {
    // The answer may come after the assistant was closed, so the callback holds a weak pointer and
    // does nothing once the view is gone. Otherwise it stores the result and renders, whichever
    // page is shown by then.
    settings_.requestTerminalAccess([view = QPointer<OnboardingView>(this)](bool ok) {
      if (!view) return;
      view->state_.terminalOK = ok;
      view->render();
    });
  });
  row->addWidget(check);
  // Three cases: not checked yet shows nothing beside the button, true shows the ready mark, false
  // the hint about tmux. As the result lives in state_, it is still there after Back and Next.
  if (state_.terminalOK) {
    row->addWidget(
        *state_.terminalOK
            ? stateLabel("checkmark.circle.fill", &Theme::green, texts("Bereit", "Ready"), 11)
            : stateLabel("exclamationmark.triangle.fill", &Theme::orange,
                         texts("tmux ist nicht erreichbar: bitte tmux installieren (Paket \u201etmux\u201c).",
                               "tmux cannot be reached: please install tmux (package \u201ctmux\u201d)."),
                         11),
        1);
  } else {
    // Keeps the button at the left while there is no result to fill the row.
    row->addStretch();
  }
  layout->addLayout(row);
  auto* login = new QCheckBox(texts("Beim Anmelden starten", "Launch at login"));
  login->setObjectName("launchAtLogin");
  login->setChecked(state_.launchAtLogin);
  // Held in state_ until finish() compares it with the present setting.
  connect(login, &QCheckBox::toggled, this, [this](bool on) { state_.launchAtLogin = on; });
  layout->addWidget(login);
  layout->addWidget(
      caption(texts("Derzeit werden Sessions in tmux unterst\u00fctzt. Au\u00dferhalb von tmux funktioniert die "
                    "\u00dcbersicht, Springen und Anordnen noch nicht.",
                    "Sessions in tmux are supported right now. Outside tmux the overview works, jumping and "
                    "arranging don't yet.")));
  layout->addStretch();
  return widget;
}

// Only explains how to go on: nothing on this page reads or changes the settings. With 5 steps it
// is page 4, where the footer drops Back and the main button calls finish().
QWidget* OnboardingView::donePage() {
  QVBoxLayout* layout;
  QWidget* widget = page(12, &layout);
  layout->addWidget(title(texts("Fertig \u2013 so geht's weiter", "Done \u2013 here's how it works")));
  layout->addWidget(
      bulletRow("terminal", texts("Starte `claude` in einem Projektordner \u2013 die Karte erscheint von selbst. "
                                  "Oder: \u201e+\u201c im Murvo.",
                                  "Start `claude` in a project folder \u2013 the card appears by itself. Or use "
                                  "\u201c+\u201d in Murvo.")));
  layout->addWidget(
      bulletRow("play.circle", texts("\u25b6 setzt ein Projekt fort; Rechtsklick w\u00e4hlt ein Start-Profil "
                                     "(Modell + Intensit\u00e4t).",
                                     "\u25b6 resumes a project; right-click picks a start profile (model + effort).")));
  layout->addWidget(bulletRow(
      "checklist", texts("In der Session `/murvo` aufrufen: Status, n\u00e4chste Schritte und Todo-Liste "
                         "erscheinen auf der Karte.",
                         "Run `/murvo` in a session: status, next steps and todo list show up on the card.")));
  layout->addWidget(bulletRow("envelope", texts("Fragen oder Ideen: Men\u00fc der App \u203a Feedback senden.",
                                                "Questions or ideas: the app's menu \u203a Send feedback.")));
  layout->addStretch();
  return widget;
}

}  // namespace murvo
