#pragma once
// What is being written into a field that the views may make anew (a language change makes the panel anew), kept in
// the panel's state under a key: a field given its key goes on with the text kept there, and what is typed there is
// kept, key by key, until the field is emptied. Fields shown at once under one key (a project's to-do field in the
// panel and in the project's own window) show the same text, so that none holds a text the others would replace.
#include <string>

#include <QObject>

class QLineEdit;
class QString;

namespace murvo {

class PanelState;

class FieldDraft : public QObject {
 public:
  FieldDraft(QLineEdit& field, PanelState& panel);
  ~FieldDraft() override;
  FieldDraft(const FieldDraft&) = delete;
  FieldDraft& operator=(const FieldDraft&) = delete;
  // The field shows the text kept under a new key.
  void setKey(const std::string& key);

 private:
  void typed(const QString& text);

  QLineEdit& field_;
  PanelState& panel_;
  std::string key_;
};

}  // namespace murvo
