/*
 * Moves a pairing from phase to phase through background steps, each of which returns a closure
 * that applies its outcome on the main thread. `start` either stops at a phase that needs the user
 * or goes on through `openPairing` to `waitForPhone`. A request ends that wait; `allow` then
 * finishes the pairing, while `decline` leads back into the wait. The steps share `pairing_`, and
 * the counter `job_` decides whose outcome still counts.
 */
#include "Skiffwatch/Model/PairingController.hpp"

#include "Skiffwatch/Model/Background.hpp"
#include "WayfellCore/MachineId.hpp"

namespace murvo {

namespace {

using Kind = PairingController::Phase::Kind;

}  // namespace

PairingController::PairingController(std::string macId, std::string macName, QObject* parent)
    : QObject(parent),
      macId_(std::move(macId)),
      macName_(std::move(macName)),
      queue_(std::make_unique<SerialQueue>("wayfell.pairing", SerialQueue::Priority::utility)) {}

// Cancelling comes first, so that a step blocked on the relay returns before the queue is stopped.
PairingController::~PairingController() {
  cancel();
  queue_->stop();
}

std::optional<std::string> PairingController::chosenRelay() { return RelayPairing::configuredRelay(); }

std::string PairingController::link() const { return pairing_ ? pairing_->link().url() : std::string(); }

std::optional<RelayPairing::Clock::time_point> PairingController::expires() const {
  if (!pairing_) return std::nullopt;
  return pairing_->expires();
}

void PairingController::setPhase(Phase phase) {
  phase_ = std::move(phase);
  emit changed();
}

// The phase and `pairing_` stay as they are and nothing is announced, so `link` still answers for
// the cancelled pairing.
void PairingController::cancel() {
  ++job_;
  if (pairing_) pairing_->cancel();
}

void PairingController::run(std::function<Step()> work) {
  // The closures keep their own number: if this job is 4 and a cancel raises `job_` to 5, both the
  // result and the error of job 4 are dropped.
  std::uint64_t job = ++job_;
  runInBackground(
      *queue_, this, std::move(work),
      [job](PairingController& controller, Step&& step) {
        if (job == controller.job_) step(controller);
      },
      [job](PairingController& controller, const std::exception_ptr& error) {
        if (job == controller.job_) controller.setPhase({Kind::failed, exceptionText(error), 0, std::nullopt});
      });
}

void PairingController::start() {
  declinedOnce_ = false;
  // A wait on the previous pairing would hold the serial queue and keep the new opening from
  // running.
  if (pairing_) pairing_->cancel();
  auto relay = chosenRelay();
  // The built-in address is only a placeholder until a relay is configured: asking it would end in a resolver
  // error that does not say what to do.
  if (!RelayClient::isUsableAddress(RelayPairing::relayFor(relay))) {
    // No step starts here, so the counter is raised by hand; otherwise a late result of an earlier
    // step could replace this phase.
    ++job_;
    setPhase({Kind::noRelay, {}, 0, std::nullopt});
    return;
  }
  auto saved = RelaySetup::load();
  // The user is asked only when a relay is chosen, phones are saved and the two relays differ.
  // With three saved phones `dropped` is 3.
  if (relay && saved && !saved->devices.empty() && *relay != saved->relay) {
    ++job_;
    setPhase({Kind::confirmRelay, {}, static_cast<int>(saved->devices.size()), std::nullopt});
    return;
  }
  openPairing();
}

void PairingController::openPairing() {
  setPhase({Kind::opening, {}, 0, std::nullopt});
  std::optional<std::string> name = RelaySetup::load() ? std::nullopt : std::optional(macName_);
  run([relay = chosenRelay(), name, macId = macId_]() -> Step {
    // An exception from the relay leaves the step and reaches `run`, which turns it into the
    // failed phase.
    std::shared_ptr<RelayPairing> pairing = RelayPairing::open(relay, name, macId);
    return [pairing](PairingController& controller) {
      controller.pairing_ = pairing;
      controller.setPhase({Kind::waiting, {}, 0, std::nullopt});
      controller.waitForPhone();
    };
  });
}

void PairingController::waitForPhone() {
  // The step holds its own share of the pairing, so a restart that replaces `pairing_` cannot
  // destroy it during the wait.
  run([pairing = pairing_]() -> Step {
    while (!pairing->isExpired()) {
      auto requests = pairing->waitForRequests();
      // An empty answer only leads to another look at the expiry.
      if (requests.empty()) continue;
      return [request = requests.front()](PairingController& controller) {
        controller.setPhase({Kind::request, {}, 0, request});
      };
    }
    return [](PairingController& controller) { controller.setPhase({Kind::expired, {}, 0, std::nullopt}); };
  });
}

void PairingController::allow(const RelayPairing::Request& request) {
  if (!pairing_) return;
  setPhase({Kind::accepting, {}, 0, std::nullopt});
  run([pairing = pairing_, request]() -> Step {
    pairing->accept(request, MachineId::read());
    return [name = request.deviceName](PairingController& controller) {
      controller.setPhase({Kind::done, name, 0, std::nullopt});
    };
  });
}

void PairingController::decline(const RelayPairing::Request& request) {
  if (!pairing_) return;
  declinedOnce_ = true;
  setPhase({Kind::waiting, {}, 0, std::nullopt});
  run([pairing = pairing_, request]() -> Step {
    // Caught here because an exception reaching `run` would show the failed phase and end the
    // wait.
    try {
      pairing->decline(request);
    } catch (const std::exception&) {
      // The phone asks again or the pairing expires; the controller goes on waiting either way.
    }
    return [](PairingController& controller) { controller.waitForPhone(); };
  });
}

}  // namespace murvo
