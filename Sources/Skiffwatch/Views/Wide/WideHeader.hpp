#pragma once
// The wide panel's header: the product name over the project counts, and up to three usage limits as small
// bars; dragging the header moves the panel. Counts that do not fit beside each other go on to a second line,
// each whole.
#include <QWidget>

#include <vector>

#include "Skiffwatch/Views/Controls/WindowHandles.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"

class QVBoxLayout;

namespace murvo {

class HistoryState;
class PanelState;
class ProjectLookup;
class FlowLayout;
class TextLabel;

// One usage limit: its label, a 44 × 4 bar in the level colour and the rounded percentage.
class UsageRow : public QWidget {
  Q_OBJECT
 public:
  explicit UsageRow(QWidget* parent = nullptr);
  void setLook(const UsageRowLook& look);
  const UsageRowLook& look() const { return look_; }

 private:
  class Bar;
  UsageRowLook look_;
  TextLabel* label_;
  Bar* bar_;
  TextLabel* percent_;
};

class HeaderUsage : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderUsage(QWidget* parent = nullptr);
  void setRows(const std::vector<UsageRowLook>& rows);
  std::vector<UsageRow*> rows() const;

 private:
  QVBoxLayout* column_;
  std::vector<UsageRow*> rows_;
};

class WideHeader : public DragHandle {
  Q_OBJECT
 public:
  WideHeader(const ProjectLookup& projects, const PanelState& panel, const HistoryState& history,
             QWidget* parent = nullptr);

  // The count texts shown, in order (for tests).
  std::vector<TextLabel*> counts() const;
  HeaderUsage* usage() const { return usage_; }

 private:
  void refresh();

  const ProjectLookup& projects_;
  const PanelState& panel_;
  const HistoryState& history_;
  FlowLayout* countsRow_;
  std::vector<TextLabel*> counts_;
  HeaderUsage* usage_;
};

}  // namespace murvo
