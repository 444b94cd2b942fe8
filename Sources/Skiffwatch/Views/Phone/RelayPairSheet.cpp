/*
 * Draws the dialog that pairs a phone and passes the user's answers to controller_, which holds
 * the state of the pairing. Each change the controller signals goes through showPhase(), which
 * remakes the QR code if the link is a new one, and then render(), which replaces the content and
 * the buttons with those of the current phase. After construction, start() has to be called to
 * begin. finish() cancels the pairing and emits closeRequested, leaving it to the owner to close
 * the dialog.
 */
#include "Skiffwatch/Views/Phone/RelayPairSheet.hpp"

#include <ctime>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "RelayHost/PairingQR.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Phone/PhonePresenter.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using Kind = RelayPairSheet::Phase::Kind;

constexpr int sheetWidth = 440;
constexpr int qrSide = 220;
// White margin around the code, which a scanner needs to find its edges; it makes the picture 220
// + 2 * 12 = 244 wide.
constexpr int qrInset = 12;

// The QR code of the link, its modules as sharp squares on white with rounded corners; empty when none can be made.
QPixmap qrPixmap(const std::string& link, qreal ratio) {
  auto modules = PairingQR::modules(link, PairingQR::Correction::medium);
  if (!modules || modules->empty()) return {};
  int side = qrSide + 2 * qrInset;
  // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it has 488
  // pixels a side, while the coordinates below still run to 244. The ratio has to be set before
  // the painter is made.
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined content, and the corners outside the rounded square have to let the
  // sheet show through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(Qt::white));
  painter.drawRoundedRect(QRectF(0, 0, side, side), 10, 10);
  // Module edges seldom fall on whole pixels; with smoothing on, neighbouring black squares would
  // show faint seams.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The code keeps its size whatever the link's length, and the modules shrink instead: 29 a side
  // are about 7.6 wide each.
  double module = double(qrSide) / double(modules->size());
  for (std::size_t y = 0; y < modules->size(); ++y) {
    for (std::size_t x = 0; x < modules->size(); ++x) {
      if ((*modules)[y][x])
        painter.fillRect(QRectF(qrInset + x * module, qrInset + y * module, module, module), Qt::black);
    }
  }
  return pixmap;
}

// Gives the local time with 24 hours, as "09:05"; five characters and the terminator fit the
// buffer easily.
std::string timeOfDay(RelayPairing::Clock::time_point time) {
  std::time_t t = RelayPairing::Clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

QWidget* spinnerRow(const QString& text) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* spinner = new QProgressBar;
  // An empty range turns the bar into a busy indicator without a percentage.
  spinner->setRange(0, 0);
  spinner->setFixedSize(60, 10);
  spinner->setTextVisible(false);
  layout->addStretch();
  layout->addWidget(spinner);
  auto* label = caption(text);
  label->setWordWrap(false);
  layout->addWidget(label);
  layout->addStretch();
  return row;
}

// 440 less the column's margin of 24 on both sides leaves 392; a change of those margins has to be
// made here too.
constexpr int contentWidth = sheetWidth - 2 * 24;

// Shows the widgets of `layout` at once, not once the layout comes round to them: the focus may pass to one now.
void showNow(QLayout& layout) {
  // Spacers have no widget and are skipped.
  for (int i = 0; i < layout.count(); ++i)
    if (QWidget* widget = layout.itemAt(i)->widget()) widget->show();
}

QString sheetTitle() { return qtext("Handy koppeln", "Pair a phone"); }

// A centred text that takes the height its lines need at the sheet's width, so no row is squeezed.
QWidget* centred(QLabel* label) {
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // The height is measured once, here, so a caller has to set text and font first; a larger font
  // set later would be cut off.
  label->setFixedSize(contentWidth, label->heightForWidth(contentWidth));
  return label;
}

}  // namespace

RelayPairSheet::RelayPairSheet(std::string macId, std::string macName, QWidget* parent, Workspace& workspace)
    : QDialog(parent), controller_(std::move(macId), std::move(macName)), workspace_(workspace) {
  setWindowTitle(sheetTitle());
  auto* inner = new QWidget;
  inner->setAutoFillBackground(true);  // the scheme's window colour, also in dark mode
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSizeConstraint(QLayout::SetFixedSize);  // each phase takes the height it needs, no more
  outer->addWidget(new Themed(inner, std::nullopt, this));
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  title_ = new TextLabel(sheetTitle());
  QFont font = title_->font();
  font.setPointSizeF(15);
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  // render() empties only this layout and the one for the buttons, so the title above them stays
  // the same widget throughout.
  content_ = new QVBoxLayout;
  column->addLayout(content_);
  buttons_ = new QHBoxLayout;
  column->addLayout(buttons_);
  connect(&controller_, &PairingController::changed, this, &RelayPairSheet::showPhase);
  render();
}

RelayPairSheet::~RelayPairSheet() = default;

std::string RelayPairSheet::link() const { return controller_.link(); }

void RelayPairSheet::start() {
  // A new pairing brings a new round of copying, so the button reads "Copy link" again.
  copied_ = false;
  controller_.start();
}

// The title lives outside what render() rebuilds and is set by hand; the other texts are made anew
// in the current language. The QR code does not depend on it and is kept.
void RelayPairSheet::retranslate() {
  setWindowTitle(sheetTitle());
  title_->setText(sheetTitle());
  render();
}

void RelayPairSheet::showPhase() {
  // The controller also signals changes that leave the link as it is, and the code is not drawn
  // again for those. An empty link clears the picture.
  if (std::string link = controller_.link(); link != shownLink_) {
    qr_ = link.empty() ? QPixmap() : qrPixmap(link, devicePixelRatioF());
    shownLink_ = std::move(link);
  }
  render();
}

void RelayPairSheet::copyLink() {
  workspace_.copyText(link());
  // Set before render(), which picks the button's "Copied" title from it.
  copied_ = true;
  render();
}

// Serves Cancel, Escape and Done, so the controller's cancel() is also called after a completed
// pairing.
void RelayPairSheet::finish() {
  controller_.cancel();
  emit closeRequested();
}

void RelayPairSheet::keyPressEvent(QKeyEvent* event) {
  // While a request waits for an answer or the result is shown, Escape is swallowed, so a stray
  // key neither declines nor closes. In other phases it takes the way of the Cancel button, and
  // other keys go on to QDialog.
  bool answering = phase().kind == Kind::request || phase().kind == Kind::done;
  if (event->key() == Qt::Key_Escape && !answering) return finish();
  if (event->key() == Qt::Key_Escape) return event->accept();
  QDialog::keyPressEvent(event);
}

// Closing the window also ends here, since QDialog rejects on close. After finish() the owner's
// close() leads here as well, so the controller's cancel() can run twice in a row.
void RelayPairSheet::reject() {
  controller_.cancel();
  QDialog::reject();
}

// A button of the old phase that had the focus passes it to the one at its place in the new phase.
void RelayPairSheet::render() {
  // Has to be made while the old buttons still exist, to note where the focus was.
  FocusPlace focus(*this, nullptr, KeptFocus::any);
  for (QLayout* layout : {static_cast<QLayout*>(content_), static_cast<QLayout*>(buttons_)}) {
    // takeAt() hands the layout item to the caller, but deleting the item does not delete its
    // widget, so the two are disposed of separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
      // A button of the old phase may be the one whose click is running: it goes once the click returned.
      if (item->widget()) {
        item->widget()->hide();
        item->widget()->deleteLater();
      }
      delete item;
    }
  }
  auto button = [this](const QString& title, std::function<void()> action, bool isDefault = false) {
    auto* pushed = new QPushButton(title);
    // Push buttons in a dialog are automatic defaults otherwise, and Enter could press one that
    // was not meant for it.
    pushed->setAutoDefault(false);
    pushed->setDefault(isDefault);
    connect(pushed, &QPushButton::clicked, this, std::move(action));
    buttons_->addWidget(pushed);
    return pushed;
  };
  buttons_->addStretch();
  QString cancelTitle = qtext(PhoneTexts::cancel());
  // What the phase says: the focus goes to a button of the new phase, and a screen reader hears it with the button.
  QString told;
  switch (phase().kind) {
    case Kind::opening:
    case Kind::accepting:
      told = qtext("Kopplung wird vorbereitet …", "Preparing the pairing …");
      content_->addSpacing(40);
      content_->addWidget(spinnerRow(told));
      content_->addSpacing(40);
      button(cancelTitle, [this] { finish(); });
      break;
    // Asks before a change of relay: with `dropped` at 2 the text speaks of 2 paired devices.
    // Continue goes on through the controller, Cancel ends the sheet.
    case Kind::confirmRelay: {
      std::string n = std::to_string(phase().dropped);
      content_->addSpacing(20);
      told = qtext("Anderes Relay als bisher – die " + n + " gekoppelten Gerät(e) werden getrennt. Fortfahren?",
                   "Different relay than before – the " + n + " paired device(s) will be disconnected. Continue?");
      content_->addWidget(centred(new WrappingLabel(told)));
      content_->addSpacing(20);
      button(cancelTitle, [this] { finish(); });
      button(qtext("Fortfahren", "Continue"), [this] { controller_.openPairing(); });
      break;
    }
    case Kind::waiting: {
      // When no code could be made, the link row below still offers a way to pair.
      if (!qr_.isNull()) {
        auto* code = new QLabel;
        code->setPixmap(qr_);
        // The logical size, 244 a side; the pixmap's own size would be twice that on a screen with
        // a ratio of 2.
        code->setFixedSize(qr_.deviceIndependentSize().toSize());
        content_->addWidget(code, 0, Qt::AlignHCenter);
      }
      auto* hint = new WrappingLabel(qtext(
          "In der Murvo-App auf dem Handy: Rechner koppeln – den QR-Code scannen oder den Link einfügen. Beim iPhone "
          "öffnet auch die Kamera die App.",
          "In the Murvo app on the phone: Pair a computer – scan the QR code or paste the link. On the iPhone, the "
          "camera opens the app too."));
      content_->addWidget(centred(hint));
      if (!link().empty()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Long links are shortened in the middle on screen only; the copy button takes the whole
        // one from link().
        auto* text = new ElidedText(Qt::ElideMiddle, 10.5, &Theme::fg);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(10.5);
        text->setFont(mono);
        text->setFullText(qtext(link()));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(text, 1);
        auto* copy = new QPushButton(copied_ ? qtext("Kopiert", "Copied") : qtext("Link kopieren", "Copy link"));
        connect(copy, &QPushButton::clicked, this, [this] { copyLink(); });
        line->addWidget(copy);
        content_->addWidget(row);
      }
      auto expires = controller_.expires();
      // A dash stands in while the controller has no expiry time.
      std::string until = expires ? timeOfDay(*expires) : "\u2013";
      told = qtext("Warte auf das Handy … (gültig bis " + until + ")",
                   "Waiting for the phone … (valid until " + until + ")");
      content_->addWidget(spinnerRow(told));
      if (declinedOnce()) content_->addWidget(centred(caption(qtext("Abgelehnt.", "Declined."))));
      button(cancelTitle, [this] { finish(); });
      break;
    }
    case Kind::request: {
      // This phase has to carry a request, as it is read without a check.
      const RelayPairing::Request& request = *phase().request;
      content_->addSpacing(20);
      auto* symbol = new SymbolView("iphone.gen3.radiowaves.left.and.right", 40, &Theme::indigo);
      content_->addWidget(symbol, 0, Qt::AlignHCenter);
      std::string platform = PhoneTexts::platformLabel(request.platform);
      told = qtext("„" + request.deviceName + "“ (" + platform + ") möchte sich koppeln.",
                   "“" + request.deviceName + "” (" + platform + ") wants to pair.");
      auto* ask = new WrappingLabel(told);
      QFont headline = ask->font();
      headline.setWeight(QFont::DemiBold);
      ask->setFont(headline);
      content_->addWidget(centred(ask));
      content_->addSpacing(20);
      // Both buttons capture a copy of the request, because `request` refers into the phase, which
      // can change before or during the click.
      button(qtext("Ablehnen", "Decline"), [this, request] { controller_.decline(request); });
      // Allow is the default button, so Enter accepts the phone.
      button(
          qtext("Erlauben", "Allow"), [this, request] { controller_.allow(request); }, true);
      break;
    }
    case Kind::done: {
      content_->addSpacing(30);
      told = qtext("✓ Gekoppelt: " + phase().text, "✓ Paired: " + phase().text);
      auto* done = new WrappingLabel(told, &Theme::green);
      QFont headline = done->font();
      headline.setWeight(QFont::DemiBold);
      done->setFont(headline);
      content_->addWidget(centred(done));
      content_->addSpacing(30);
      button(
          qtext("Fertig", "Done"), [this] { finish(); }, true);
      break;
    }
    case Kind::noRelay:
      content_->addSpacing(30);
      told = qtext(PhoneTexts::noRelay());
      content_->addWidget(centred(new WrappingLabel(told, &Theme::orange)));
      content_->addSpacing(30);
      button(
          cancelTitle, [this] { finish(); }, true);
      break;
    // Both offer a fresh start; only a failure has a reason to show, and it is shown in orange.
    case Kind::failed:
    case Kind::expired: {
      content_->addSpacing(30);
      bool failed = phase().kind == Kind::failed;
      told = failed ? qtext("Kopplung fehlgeschlagen: " + phase().text, "Pairing failed: " + phase().text)
                    : qtext("Zeit abgelaufen – bitte neu starten.", "Timed out – please start again.");
      content_->addWidget(centred(failed ? new WrappingLabel(told, &Theme::orange) : new WrappingLabel(told)));
      content_->addSpacing(30);
      button(qtext("Neu starten", "Start again"), [this] { start(); });
      button(cancelTitle, [this] { finish(); });
      break;
    }
  }
  // Searches the whole sheet, so the copy button, which sits in the content and not among the
  // buttons, gets the description too.
  for (QPushButton* each : findChildren<QPushButton*>()) each->setAccessibleDescription(told);
  showNow(*content_);
  showNow(*buttons_);
  // The layout is recomputed before adjustSize(), so that the sheet takes the height of the new
  // phase and not of the old one.
  layout()->activate();
  adjustSize();
  // Comes last, because only a widget that is already shown can take the focus.
  focus.restore();
}

}  // namespace murvo
