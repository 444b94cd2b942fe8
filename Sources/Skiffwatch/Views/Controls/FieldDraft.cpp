#include "Skiffwatch/Views/Controls/FieldDraft.hpp"

#include <QLineEdit>

#include <algorithm>
#include <vector>

#include "Skiffwatch/Model/PanelState.hpp"

namespace murvo {

namespace {

// Every field that keeps its draft, on the main thread.
std::vector<FieldDraft*>& drafts() {
  static std::vector<FieldDraft*> all;
  return all;
}

}  // namespace

FieldDraft::FieldDraft(QLineEdit& field, PanelState& panel) : QObject(&field), field_(field), panel_(panel) {
  drafts().push_back(this);
  connect(&field, &QLineEdit::textChanged, this, &FieldDraft::typed);
}

FieldDraft::~FieldDraft() { std::erase(drafts(), this); }

void FieldDraft::setKey(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  field_.setText(QString::fromStdString(panel_.fieldDraft(key)));
}

// The other fields under the key take the text; their own change then finds it kept and the others showing it.
void FieldDraft::typed(const QString& text) {
  if (key_.empty()) return;
  panel_.setFieldDraft(key_, text.toStdString());
  const std::vector<FieldDraft*> all = drafts();  // a field's change may make or end views
  for (FieldDraft* other : all) {
    if (other == this || std::ranges::find(drafts(), other) == drafts().end()) continue;
    if (&other->panel_ == &panel_ && other->key_ == key_ && other->field_.text() != text) other->field_.setText(text);
  }
}

}  // namespace murvo
