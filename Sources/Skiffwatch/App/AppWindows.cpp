#include "Skiffwatch/App/AppWindows.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include "Platform/DisplayWatch.hpp"
#include "Skiffwatch/App/AppInfo.hpp"
#include "Skiffwatch/App/StatusItem.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"
#include "Skiffwatch/Views/Settings/OnboardingView.hpp"
#include "Skiffwatch/Views/Settings/SettingsView.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

QString qstring(const std::string& text) { return QString::fromStdString(text); }
QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// A window that asks for no minimise button. Some window managers (openbox) offer to minimise it all the same,
// whatever its hints say; it then comes back at once, so it never stays minimised. Like any other application's
// window it stays above others only while it is in front.
class UnminimisableWindow : public QWidget {
 public:
  UnminimisableWindow() : QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {}

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) showNormal();
  }
};

// A kept window hosting `content` in the application's colour scheme.
QWidget* keptWindow(const QString& title, QSize size, QWidget* content) {
  auto* window = new UnminimisableWindow;
  window->setWindowTitle(title);
  window->setFixedSize(size);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new Themed(content, std::nullopt, window));
  return window;
}

QString aboutTitle() { return qstring(L("Über dunmerrow Murvo", "About dunmerrow Murvo")); }
QString updateNoteText() {
  return qstring(
      L("Updates kommen mit den Paketen deines Systems: Aktualisiere dunmerrow Murvo über die Paketverwaltung.",
        "Updates come with your system's packages: update dunmerrow Murvo through your package manager."));
}

// The about window's credits, whose link takes the link colour of the palette in force, light or dark.
class CreditsLabel : public QLabel {
 public:
  explicit CreditsLabel(QWidget* parent) : QLabel(parent) { setText(AppWindows::aboutCredits(linkColour())); }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) setText(AppWindows::aboutCredits(linkColour()));
  }

 private:
  QColor linkColour() const { return palette().color(QPalette::Link); }
};

// Gives the keyboard back to the window a window was opened from when it goes while it has the keyboard. Window
// managers differ here: openbox hands it to no window at all when the opener is a utility window, as the panel is.
class KeyboardReturn : public QObject {
 public:
  static constexpr const char* name = "keyboardReturn";
  explicit KeyboardReturn(QWidget& window) : QObject(&window) {
    setObjectName(QString::fromLatin1(name));
    window.installEventFilter(this);
  }
  void setOpener(const QWidget* opener) { opener_ = const_cast<QWidget*>(opener); }

 protected:
  // Closing takes the keyboard from the window before it is hidden: whether it had it is seen at the close.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    if (event->type() == QEvent::Close) hadKeyboard_ = QApplication::activeWindow() == watched;
    if (event->type() == QEvent::Hide) {
      if ((hadKeyboard_ || QApplication::activeWindow() == watched) && opener_ && opener_->isVisible() &&
          !opener_->isMinimized())
        opener_->activateWindow();
      hadKeyboard_ = false;
    }
    return false;
  }

 private:
  QPointer<QWidget> opener_;
  bool hadKeyboard_ = false;
};

void returnKeyboardTo(QWidget& window, const QWidget* opener) {
  auto* back = dynamic_cast<KeyboardReturn*>(
      window.findChild<QObject*>(QString::fromLatin1(KeyboardReturn::name), Qt::FindDirectChildrenOnly));
  if (!back) back = new KeyboardReturn(window);
  back->setOpener(opener);
}

}  // namespace

AppWindows::AppWindows(AppModel& model)
    : model_(model), displayWatch_(std::make_unique<DisplayWatch>([] {}, [] { keepOnDisplays(); })) {}

// The windows with a frame of the window manager's; the panel, its strip's windows and the detached projects,
// frameless, are placed by their own controllers.
void AppWindows::keepOnDisplays() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    Qt::WindowType type = window->windowType();
    if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) WindowPlacement::keepOnItsDisplay(*window);
  }
}

AppWindows::~AppWindows() {
  delete settings_;
  delete onboarding_;
  delete about_;
  delete updateNote_;
}

QWidget* AppWindows::aboutWindow() const { return about_; }

void AppWindows::open(QWidget& window, const QSize& wanted, const QWidget* origin) {
  if (!window.isVisible() || window.isMinimized()) {
    if (wanted.isValid()) WindowPlacement::fitOnScreen(window, wanted, origin);
    WindowPlacement::placeBeside(window, origin);
  }
  returnKeyboardTo(window, origin);
  bringToFront(window);
}

const QWidget* AppWindows::shown(const QWidget* window) { return window && window->isVisible() ? window : nullptr; }

void AppWindows::bringToFront(QWidget& window) {
  // A minimised window still counts as shown: show() alone would leave it unmapped in the taskbar.
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void AppWindows::showSettings() {
  const QSize size(SettingsView::width, SettingsView::height);
  if (!settings_) settings_ = keptWindow(settingsTitle(), size, new SettingsView(model_.parts()));
  open(*settings_, size, panel_);
}

void AppWindows::showOnboarding() {
  const QSize size(OnboardingView::width, OnboardingView::height);
  if (!onboarding_) {
    QPointer<QWidget>* window = &onboarding_;
    auto* view = new OnboardingView(
        model_.settings(),
        [window] {
          if (*window) (*window)->close();
        },
        Onboarding::defaultSteps, [](const QColor& ink) { return lighthouseImage(ink, 4); });
    onboarding_ = keptWindow(qstring(Onboarding::windowTitle()), size, view);
  }
  // Opened from the settings, or at the first start beside the settings opened then.
  open(*onboarding_, size, shown(settings_) ? settings_.data() : panel_.data());
}

QString AppWindows::settingsTitle() {
  return qstring(L("dunmerrow Murvo \u2013 Einstellungen", "dunmerrow Murvo \u2013 Settings"));
}

QString AppWindows::aboutCredits(const QColor& linkColour) {
  QUrl site(qstring(Brand::website));
  QString shown = site.isValid() && !site.host().isEmpty() ? site.host() + site.path() : qstring(Brand::website);
  QString link = site.isValid() && !site.host().isEmpty() ? QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                                                                .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                                     linkColour.name(), shown.toHtmlEscaped())
                                                          : shown.toHtmlEscaped();
  QString line = QStringLiteral("<p style=\"margin:3px 0\">%1</p>");
  return QStringLiteral("<div align=\"center\">") +
         line.arg(QStringLiteral("<b>") + qstring(Brand::subtitle) + QStringLiteral("</b>")) +
         line.arg(qstring(L("Alle Claude-Code-Sessions im Blick. Alle Daten bleiben auf diesem Rechner.",
                            "All Claude Code sessions at a glance. All data stays on this computer."))
                      .toHtmlEscaped()) +
         line.arg(link) +
         line.arg(QStringLiteral("<small>") +
                  qstring(L("Nicht mit Anthropic verbunden. Claude ist eine Marke von Anthropic.",
                            "Not affiliated with Anthropic. Claude is a trademark of Anthropic."))
                      .toHtmlEscaped() +
                  QStringLiteral("</small>")) +
         QStringLiteral("</div>");
}

void AppWindows::showAbout() {
  if (!about_) {
    about_ = new QDialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint);
    about_->setObjectName(QStringLiteral("AboutPanel"));
    about_->setWindowTitle(aboutTitle());
    closeWindowOnEscapeOrCtrlW(*about_);
    auto* layout = new QVBoxLayout(about_);
    layout->setContentsMargins(28, 20, 28, 20);
    auto* icon = new InkedPicture([](const QColor& ink) { return lighthouseImage(ink, 4); }, about_);
    icon->setObjectName(QStringLiteral("icon"));
    // A screen reader reads the logo as the product it stands for, not as an unnamed image.
    icon->setAccessibleName(qstring(Brand::name));
    auto* name = new QLabel(qstring(Brand::name), about_);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(
        QStringLiteral("Version %1 (Build %2)").arg(qstring(AppInfo::version()), qstring(AppInfo::build())), about_);
    version->setAlignment(Qt::AlignCenter);
    auto* credits = new CreditsLabel(about_);
    aboutCredits_ = credits;
    credits->setTextFormat(Qt::RichText);
    credits->setOpenExternalLinks(true);
    // Tab reaches the link and Enter opens it, as a click does.
    credits->setTextInteractionFlags(Qt::TextBrowserInteraction);
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignCenter);
    credits->setMinimumWidth(300);
    for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name), static_cast<QWidget*>(version),
                          static_cast<QWidget*>(credits)})
      layout->addWidget(part);
    about_->adjustSize();
  }
  open(*about_, about_->size(), shown(settings_) ? settings_.data() : panel_.data());
}

void AppWindows::retranslate() {
  if (settings_) settings_->setWindowTitle(settingsTitle());
  if (onboarding_) onboarding_->setWindowTitle(qstring(Onboarding::windowTitle()));
  if (about_) {
    about_->setWindowTitle(aboutTitle());
    aboutCredits_->setText(aboutCredits(aboutCredits_->palette().color(QPalette::Link)));
    about_->adjustSize();
  }
  if (auto* note = qobject_cast<QMessageBox*>(updateNote_.data())) note->setText(updateNoteText());
}

void AppWindows::showUpdateNote() {
  if (!updateNote_) {
    auto* note = new QMessageBox(QMessageBox::Information, qstring(Brand::name), updateNoteText(), QMessageBox::Ok);
    note->setModal(false);
    updateNote_ = note;
  }
  open(*updateNote_, {}, shown(settings_) ? settings_.data() : panel_.data());
}

}  // namespace murvo
