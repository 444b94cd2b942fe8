#pragma once
// The pair-a-phone sheet: opens a pairing on the relay (asking first when another relay would disconnect the phones
// paired now), shows its link as a QR code and as copyable text, waits for the phone's request, lets the user
// allow or decline it and reports the outcome. Relay calls block, so each step runs on a thread of the sheet and
// comes back through a queued call; a newer step makes the older one's result void.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDialog>
#include <QPixmap>

#include "RelayHost/RelayPairing.hpp"

class QHBoxLayout;
class QVBoxLayout;

namespace murvo {

class RelayPairSheet : public QDialog {
  Q_OBJECT
 public:
  struct Phase {
    // noRelay: no relay a pairing could reach is set; the sheet says where to enter one.
    enum class Kind { opening, confirmRelay, waiting, request, accepting, done, failed, expired, noRelay };
    Kind kind = Kind::opening;
    std::string text;                          // done: the phone's name; failed: why
    int dropped = 0;                           // confirmRelay: the phones another relay disconnects
    std::optional<RelayPairing::Request> request;
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  // `macId` becomes the machine id of a new pairing, `macName` the name of a new setup.
  RelayPairSheet(std::string macId, std::string macName, QWidget* parent = nullptr);
  ~RelayPairSheet() override;

  // Starts, or starts again, a pairing.
  void start();
  const Phase& phase() const { return phase_; }
  // The pairing link as text; empty before a pairing is open.
  std::string link() const;
  bool copied() const { return copied_; }
  bool declinedOnce() const { return declinedOnce_; }
  bool hasQR() const { return !qr_.isNull(); }
  // The relay a pairing is asked to use (MURVO_RELAY, else the configured one); none: the saved one, or the
  // default for a new setup.
  static std::optional<std::string> chosenRelay();

 signals:
  // "Cancel" or "Done": the presenter closes the sheet and reloads the relay setup.
  void closeRequested();

 protected:
  // Escape is "Cancel" while no answer is asked for; Return presses the phase's default button.
  void keyPressEvent(QKeyEvent* event) override;
  // Closing by other means ends the running step without the close request.
  void reject() override;

 private:
  void openPairing(bool confirmed);
  void waitForPhone();
  void allow(const RelayPairing::Request& request);
  void decline(const RelayPairing::Request& request);
  void copyLink();
  void finish();
  void setPhase(Phase phase);
  void render();
  // Runs `work` on a thread; `apply` on the main thread unless a newer job started since.
  void run(std::function<std::function<void(RelayPairSheet&)>()> work);

  std::string macId_;
  std::string macName_;
  Phase phase_;
  std::shared_ptr<RelayPairing> pairing_;
  QPixmap qr_;
  bool copied_ = false;
  bool declinedOnce_ = false;
  std::uint64_t job_ = 0;
  std::vector<std::thread> threads_;
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
};

}  // namespace murvo
