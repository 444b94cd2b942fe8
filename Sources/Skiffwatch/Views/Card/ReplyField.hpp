#pragma once
// Part of a project card: the field that sends a reply to the card's session; Escape closes it.
#include <QWidget>

#include <optional>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"

class QLineEdit;

namespace murvo {

class PanelState;
class SessionControl;
struct ViewContext;
class FlatButton;
class SymbolView;

// One line of input that types a reply into the card's first session. It takes the keyboard only when the user
// opens it: a card made anew with the field open (a search, a refresh, a language switch) leaves the focus alone.
class ReplyField : public QWidget {
  Q_OBJECT
 public:
  ReplyField(SessionControl& session, PanelState& panel, const ViewContext& view, QWidget* parent = nullptr);
  // `opening`: the field is shown anew, for the session the card shows first now.
  void setTarget(const SessionItem& session, const ProjectItem& project, bool opening);
  void clear();
  // The user opened the field: it takes the keyboard.
  void takeFocus();
  QLineEdit* input() const { return input_; }
  FlatButton* send() const { return send_; }

 signals:
  // Escape closes the field: the keyboard goes back to the control that opened it.
  void closingByKey();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void submit();
  void followText();

  SessionControl& sessionControl_;
  PanelState& panel_;
  const ViewContext& view_;
  SessionItem session_;
  ProjectItem project_;
  AimedTarget aim_;                      // the card's first session
  std::optional<SessionItem> replaced_;  // the session the card showed first before it
  bool holdsText_ = false;
  QLineEdit* input_;
  FlatButton* send_;
  SymbolView* arrow_;
};

}  // namespace murvo
