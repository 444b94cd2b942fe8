#include "Skiffwatch/Views/Controls/FieldDraft.hpp"

#include <QLineEdit>

#include "Skiffwatch/Model/PanelState.hpp"

namespace murvo {

FieldDraft::FieldDraft(QLineEdit& field, PanelState& panel) : QObject(&field), field_(field), panel_(panel) {
  connect(&field, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!key_.empty()) panel_.setFieldDraft(key_, text.toStdString());
  });
}

void FieldDraft::setKey(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  field_.setText(QString::fromStdString(panel_.fieldDraft(key)));
}

}  // namespace murvo
