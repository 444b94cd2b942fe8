#pragma once
// The wide panel's projects tab: the projects that need the user, those working, those waiting for others and
// a foldable section of paused ones, each under its caption with its count; the search results while a search
// holds text, and the empty state when no project is shown. Rows are kept by project id across rebuilds. While
// the pointer is over the list or a text field in it has the focus, the rows keep their sections and order (a
// new state is drawn where the row stands, a project that joins comes in at its section's end, one that goes
// leaves at once, and the list scrolls so that the row under the pointer stays where it is on the screen, at the
// list's top with room held above the first row); the model's order follows when the pointer has left and the
// focus has gone, and only then.
#include <QScrollArea>

#include <map>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Shared/SheetParts.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsPresenter.hpp"

class QAbstractButton;
class QBoxLayout;
class QVBoxLayout;

namespace murvo {

struct ModelParts;
class PausedRow;
class PillButton;
class ProjectRow;
class SearchResults;
class SectionLabel;
class Workspace;

// How a project comes into the list and, while the integration is missing, the way to the settings.
class EmptyProjects : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyProjects(const ModelParts& parts, QWidget* parent = nullptr);
  const EmptyProjectsLook& look() const { return look_; }
  PillButton* settingsButton() const { return settings_; }

 private:
  EmptyProjectsLook look_;
  PillButton* settings_ = nullptr;
};

class ProjectsSheet : public QScrollArea {
  Q_OBJECT
 public:
  explicit ProjectsSheet(const ModelParts& parts, Workspace* workspace = nullptr, QWidget* parent = nullptr);
  ~ProjectsSheet() override;

  // The section captions in their order ("NEEDS YOU · 2", ...; the paused one with its fold mark).
  std::vector<std::string> captions() const;
  // The cards and paused rows of the sections, in their order.
  const std::vector<ProjectRow*>& cards() const { return cards_.shown(); }
  const std::vector<PausedRow*>& pausedRows() const { return paused_.shown(); }
  QAbstractButton* requestStatusButton() const { return requestStatus_; }
  QAbstractButton* pausedHeader() const { return pausedHeader_; }
  EmptyProjects* emptyState() const { return empty_; }
  SearchResults* searchResults() const { return search_; }
  bool showsSearch() const;

  // The next sheet made holds back, until its first frame is drawn, the rows below the height of `window` (the
  // size of the window it is shown in): a long list takes long to make and no frame shows more of it. The rows are
  // measured at the width the window gives them, which their layout then finds known. The application asks this
  // for its panel at start.
  static void holdBackRowsOfNextSheet(QSize window);

  // A new order of the projects waits for the pointer to leave the list and the focus to go.
  bool orderHeld() const { return orderPending_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void projectsChanged();
  // The pointer is over the list, or a text field in it has the focus.
  bool inUse() const;
  bool fieldFocused() const;
  QWidget* rowUnderPointer() const;
  void keepInPlace(const QWidget& row, int formerTop);
  void setRoomAbove(int room);
  void releaseOrder();
  void refreshAges();
  void rebuild();
  // Fills the list anew; while an order is held, in the sections and order the rows were shown in.
  void refill();
  static std::string projectOf(const QWidget& row);
  // A pass of `refill`: the rows added take the list's places from the top, in one go at the pass's end; the rows
  // already in their places stay in the layout untouched, and every row keeps the sizes the layout holds for it.
  // What is not added again leaves the list.
  void clear();
  void add(QWidget* widget);
  void endPass();
  bool beyondFirstFrame() const;
  void addSection(const SectionLook& section);

  // A section's caption, made when the section first shows and kept while the sheet lives: a pass changes only
  // the texts and the space above that differ.
  struct Caption {
    QWidget* widget = nullptr;  // what the list places
    QBoxLayout* row = nullptr;  // its margins hold the space above
    SectionLabel* text = nullptr;
    SectionLabel* foldMark = nullptr;          // the paused section's
    QAbstractButton* requestStatus = nullptr;  // the needs-you section's, made when sessions first wait without one
  };
  Caption& caption(const SectionLook& section);
  Caption makeCaption(const SectionLook& section);
  void showRequestStatus(Caption& caption);

  const ModelParts& parts_;
  Workspace& workspace_;
  QWidget* content_;
  QVBoxLayout* column_;
  SearchResults* search_;
  KeyedWidgets<ProjectRow> cards_;
  KeyedWidgets<PausedRow> paused_;
  std::vector<QWidget*> transient_;
  std::vector<QWidget*> placing_;  // the rows added in this pass, in their order
  std::map<SectionKind, Caption> sectionCaptions_;
  std::vector<std::string> captions_;
  EmptyProjects* empty_ = nullptr;
  QAbstractButton* requestStatus_ = nullptr;
  QAbstractButton* pausedHeader_ = nullptr;
  bool firstFrameDrawn_ = true;
  QSize firstFrame_;
  int firstFrameHeightOf(const QWidget& widget) const;
  bool rowsHeldBack_ = false;
  int filledHeight_ = 0;
  bool orderPending_ = false;
  int roomAbove_ = 0;  // height freed above the row under the pointer while the list was at its top
  std::map<SectionKind, std::vector<std::string>> shownOrder_;  // the ids of the rows shown in each section
  QMetaObject::Connection focusWatch_;
};

}  // namespace murvo
