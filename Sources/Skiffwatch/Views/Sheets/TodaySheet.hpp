#pragma once
// The today tab: the day's events from the event log, one line each with its time, state, project and text,
// in the model's order; a click on a line, or Enter or Space on it, opens the project's folder. Lines are kept by
// their unique key.
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Sheets/InsightsParts.hpp"
#include "Skiffwatch/Views/Sheets/TodayPresenter.hpp"

class QVBoxLayout;

namespace murvo {

class HistoryState;
class ElidedText;
class SectionLabel;
class StateGlyph;
class TextLabel;
class Workspace;
class WrappingLabel;

// One event and the hairline below it: a Tab stop read as the event's time, project and text.
class EventRow : public FlatButton {
  Q_OBJECT
 public:
  EventRow(Workspace& workspace, QWidget* parent = nullptr);
  void setLine(const EventLine& line);
  const EventLine& line() const { return line_; }

  TextLabel* time() const { return time_; }
  StateGlyph* glyph() const { return glyph_; }
  ElidedText* project() const { return project_; }
  WrappingLabel* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  Workspace& workspace_;
  EventLine line_;
  TextLabel* time_;
  StateGlyph* glyph_;
  ElidedText* project_;
  WrappingLabel* text_;
};

class TodaySheet : public ScrollingColumn {
  Q_OBJECT
 public:
  // No workspace: the desktop's.
  explicit TodaySheet(HistoryState& history, Workspace* workspace = nullptr, QWidget* parent = nullptr);

  SectionLabel* header() const { return header_; }
  TextLabel* emptyText() const { return empty_; }
  // The lines in their order.
  std::vector<EventRow*> rows() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void showHeader();

  HistoryState& history_;
  Workspace& workspace_;
  SectionLabel* header_;
  TextLabel* empty_;
  std::map<std::string, EventRow*> rows_;  // by the line's key
  std::vector<std::string> order_;
};

}  // namespace murvo
