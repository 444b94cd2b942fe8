#pragma once
// The pair-a-phone sheet: shows the steps of its pairing controller (the link as a QR code and as copyable text,
// the phone's request to allow or decline, the outcome) and hands the user's answers to it.
#include <string>

#include <QDialog>
#include <QPixmap>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/PairingController.hpp"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace murvo {

class RelayPairSheet : public QDialog {
  Q_OBJECT
 public:
  using Phase = PairingController::Phase;

  // `macId` becomes the machine id of a new pairing, `macName` the name of a new setup.
  RelayPairSheet(std::string macId, std::string macName, QWidget* parent = nullptr,
                 Workspace& workspace = Workspace::desktop());
  ~RelayPairSheet() override;

  // Starts, or starts again, a pairing.
  void start();
  // Writes the title and the phase anew in the interface language of now; the pairing goes on.
  void retranslate();
  const Phase& phase() const { return controller_.phase(); }
  // The pairing link as text; empty before a pairing is open.
  std::string link() const;
  bool copied() const { return copied_; }
  bool declinedOnce() const { return controller_.declinedOnce(); }
  bool hasQR() const { return !qr_.isNull(); }

 signals:
  // "Cancel" or "Done": the presenter closes the sheet and reloads the relay setup.
  void closeRequested();

 protected:
  // Escape is "Cancel" while no answer is asked for; Return presses the phase's default button.
  void keyPressEvent(QKeyEvent* event) override;
  // Closing by other means ends the running step without the close request.
  void reject() override;

 private:
  void copyLink();
  void finish();
  // The controller's phase or pairing changed: a new link gets its QR code, and the sheet shows the phase.
  void showPhase();
  void render();

  PairingController controller_;
  Workspace& workspace_;
  std::string shownLink_;  // the link the QR code shows
  QPixmap qr_;
  bool copied_ = false;
  QLabel* title_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
};

}  // namespace murvo
