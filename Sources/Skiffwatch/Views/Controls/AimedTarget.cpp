#include "Skiffwatch/Views/Controls/AimedTarget.hpp"

#include <QAbstractButton>

#include "Skiffwatch/Model/ModelContext.hpp"

namespace murvo {

AimedTarget::AimedTarget(const ModelContext& context) : context_(context) {}

void AimedTarget::show(const std::string& key) {
  if (key == shown_) return;
  if (!shown_.empty()) shownSince_ = context_.now();
  shown_ = key;
}

void AimedTarget::watch(QAbstractButton& button) {
  QObject::connect(&button, &QAbstractButton::pressed, &button,
                   [this] { pressedFor_ = settled() ? std::optional<std::string>(shown_) : std::nullopt; });
}

void AimedTarget::showPicked(const std::string& key) {
  shown_ = key;
  shownSince_.reset();
}

bool AimedTarget::clickLands() const { return pressedFor_ == shown_; }

// A clock set back since counts as settled: it must not hold the control back for as long as it went back.
bool AimedTarget::settled() const {
  if (!shownSince_) return true;
  Instant now = context_.now();
  return now < *shownSince_ || now - *shownSince_ >= settleTime;
}

}  // namespace murvo
