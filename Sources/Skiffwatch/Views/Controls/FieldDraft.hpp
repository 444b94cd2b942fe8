#pragma once
// What is being written into a field that the views may make anew (a language change makes the panel anew), kept in
// the panel's state under a key: a field given its key goes on with the text kept there, and what is typed there is
// kept, key by key, until the field is emptied.
#include <string>

#include <QObject>

class QLineEdit;

namespace murvo {

class PanelState;

class FieldDraft : public QObject {
 public:
  FieldDraft(QLineEdit& field, PanelState& panel);
  // The field shows the text kept under a new key.
  void setKey(const std::string& key);

 private:
  QLineEdit& field_;
  PanelState& panel_;
  std::string key_;
};

}  // namespace murvo
