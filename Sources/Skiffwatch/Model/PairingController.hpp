#pragma once
// Pairs a phone through the relay for the pairing sheet: opens a pairing (asking first when another relay would
// disconnect the phones paired now), waits for the phone's request, allows or declines it. Relay calls block, so
// each step runs on the controller's queue and comes back to the main thread; a newer step voids the older one's
// result.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "Base/SerialQueue.hpp"
#include "RelayHost/RelayPairing.hpp"

namespace murvo {

class PairingController : public QObject {
  Q_OBJECT
 public:
  struct Phase {
    // noRelay: no relay a pairing could reach is set; the sheet says where to enter one.
    enum class Kind { opening, confirmRelay, waiting, request, accepting, done, failed, expired, noRelay };
    Kind kind = Kind::opening;
    std::string text;  // done: the phone's name; failed: why
    int dropped = 0;   // confirmRelay: the phones another relay disconnects
    std::optional<RelayPairing::Request> request;
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  // `macId` becomes the machine id of a new pairing, `macName` the name of a new setup.
  PairingController(std::string macId, std::string macName, QObject* parent = nullptr);
  ~PairingController() override;

  // Starts, or starts again, a pairing.
  void start();
  // The user agreed to leave the phones paired through another relay: the pairing opens.
  void openPairing();
  void allow(const RelayPairing::Request& request);
  void decline(const RelayPairing::Request& request);
  // Ends the running step: its result is dropped and a wait on the relay returns.
  void cancel();

  const Phase& phase() const { return phase_; }
  // The pairing link as text; empty before a pairing is open.
  std::string link() const;
  // When the open pairing ends; none before one is open.
  std::optional<RelayPairing::Clock::time_point> expires() const;
  bool declinedOnce() const { return declinedOnce_; }
  // The relay a pairing is asked to use (MURVO_RELAY, else the configured one); none: the saved one, or the
  // default for a new setup.
  static std::optional<std::string> chosenRelay();

 signals:
  // The phase or the open pairing changed.
  void changed();

 private:
  using Step = std::function<void(PairingController&)>;
  void waitForPhone();
  void setPhase(Phase phase);
  // Runs `work` on the queue; the step it returns runs on the main thread unless a newer job started since.
  void run(std::function<Step()> work);

  std::string macId_;
  std::string macName_;
  Phase phase_;
  std::shared_ptr<RelayPairing> pairing_;
  bool declinedOnce_ = false;
  std::uint64_t job_ = 0;
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace murvo
