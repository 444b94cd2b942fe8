/*
 * Keeps a scrolling column of cards in step with the model's shown items. rebuild() runs at
 * construction and when the items or the machine filter change: it reuses the cards of projects
 * still shown, makes missing ones and deletes the rest. cards_ finds a card by project id, order_
 * holds the sequence.
 */
#include "Skiffwatch/Views/ProjectCardList.hpp"

#include <QVBoxLayout>

#include "Skiffwatch/Views/Fonts.hpp"
#include "Skiffwatch/Views/Labels.hpp"
#include "Skiffwatch/Views/PanelPresenter.hpp"
#include "Skiffwatch/Views/ProjectCard.hpp"

namespace murvo {

ProjectCardList::ProjectCardList(AppModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), content_(new QWidget), column_(new QVBoxLayout(content_)),
      empty_(new TextLabel(QString::fromStdString(comingLaterText()), &Theme::fg3)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  column_->setContentsMargins(11, 8, 8, 48);
  column_->setSpacing(6);
  empty_->setFont(Fonts::system(11.5));
  empty_->setAlignment(Qt::AlignHCenter);
  column_->addWidget(empty_);
  column_->addStretch(1);
  setWidget(content_);
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    using enum AppModel::Value;
    if (value == items || value == machineFilter) rebuild();
  });
  rebuild();
}

void ProjectCardList::rebuild() {
  std::map<std::string, ProjectRow*> kept;
  std::vector<std::string> order;
  for (const ProjectItem& item : model_.shownItems()) {
    if (item.sessions.empty()) continue;
    auto found = cards_.find(item.id);
    ProjectRow* card;
    if (found != cards_.end()) {
      card = found->second;
      // Taking the reused card out leaves in cards_ just those whose project is no longer shown,
      // which are deleted after the loop.
      cards_.erase(found);
      card->setItem(item);
    } else {
      card = new ProjectRow(model_, item);
    }
    kept[item.id] = card;
    order.push_back(item.id);
  }
  for (auto& [id, gone] : cards_) delete gone;
  // Inserting a card that is already in the column moves it. Going up from 0 turns A, B into B, A
  // and keeps the empty text and the stretch behind the cards.
  for (std::size_t i = 0; i < order.size(); ++i) column_->insertWidget(static_cast<int>(i), kept[order[i]]);
  empty_->setVisible(order.empty());
  cards_ = std::move(kept);
  order_ = std::move(order);
}

std::vector<ProjectRow*> ProjectCardList::cards() const {
  std::vector<ProjectRow*> shown;
  for (const std::string& id : order_) shown.push_back(cards_.at(id));
  return shown;
}

}  // namespace murvo
