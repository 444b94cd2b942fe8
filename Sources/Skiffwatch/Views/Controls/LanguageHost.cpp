#include "Skiffwatch/Views/Controls/LanguageHost.hpp"

#include <QVBoxLayout>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"

namespace murvo {

LanguageHost::LanguageHost(ModelContext& context, std::function<QWidget*()> make, QWidget* parent)
    : QWidget(parent), make_(std::move(make)) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  build();
  connect(&context, &ModelContext::changed, this, [this](ModelValue value) {
    if (value != ModelValue::language) return;
    build();
    emit remade();
  });
}

// The old content goes once the event that changed the language is done: a control inside it may have sent it. The
// keyboard focus goes to the control at its place in the new content.
void LanguageHost::build() {
  FocusPlace focus(*this, nullptr, KeptFocus::any);
  if (content_) {
    layout()->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = make_();
  layout()->addWidget(content_);
  content_->show();
  focus.restore();
}

}  // namespace murvo
