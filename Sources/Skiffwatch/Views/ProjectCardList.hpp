#pragma once
// The wide panel's list of project cards: one card for each shown project with a running session, in the
// model's order (most urgent first). Cards are kept by project id, so a card keeps its input while the list
// changes around it.
#include <QScrollArea>

#include <map>
#include <string>
#include <vector>

#include "Skiffwatch/Model/AppModel.hpp"

class QVBoxLayout;

namespace murvo {

class ProjectRow;
class TextLabel;

class ProjectCardList : public QScrollArea {
  Q_OBJECT
 public:
  explicit ProjectCardList(AppModel& model, QWidget* parent = nullptr);
  // The cards in their order.
  std::vector<ProjectRow*> cards() const;

 private:
  void rebuild();

  AppModel& model_;
  QWidget* content_;
  QVBoxLayout* column_;
  TextLabel* empty_;
  std::map<std::string, ProjectRow*> cards_;
  std::vector<std::string> order_;
};

}  // namespace murvo
