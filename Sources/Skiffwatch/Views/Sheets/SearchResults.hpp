#pragma once
// The projects tab while its search holds text: the matching projects as cards or paused rows, folders that are
// no project yet with buttons to start Claude Code in them, and the offer to create a folder of the typed name.
#include <QWidget>

#include <string>

#include "Skiffwatch/Views/Shared/SheetParts.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsPresenter.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace murvo {

struct ModelParts;
class IconButton;
class PausedRow;
class ProjectRow;
class Workspace;

// One folder: its name and machine; resume, new session and (for a folder of this computer) the file manager.
class FolderResultRow : public HoverRow {
  Q_OBJECT
 public:
  FolderResultRow(const ModelParts& parts, ProjectRef ref, Workspace& workspace, QWidget* parent = nullptr);
  const ProjectRef& ref() const { return ref_; }
  IconButton* resumeButton() const { return resume_; }
  IconButton* newButton() const { return new_; }
  IconButton* finderButton() const { return finder_; }

 private:
  void closeSearch();

  const ModelParts& parts_;
  ProjectRef ref_;
  IconButton* resume_;
  IconButton* new_;
  IconButton* finder_ = nullptr;
};

class SearchResults : public QWidget {
  Q_OBJECT
 public:
  SearchResults(const ModelParts& parts, Workspace& workspace, QWidget* parent = nullptr);
  // Shows the results for `query` (untrimmed) as the model now has them.
  void showResults(const std::string& query);
  // Lets go of every row while no search is shown.
  void clear();

  const SearchLook& look() const { return look_; }
  const std::vector<ProjectRow*>& cards() const { return cards_.shown(); }
  const std::vector<PausedRow*>& pausedRows() const { return paused_.shown(); }
  const std::vector<FolderResultRow*>& folderRows() const { return folders_.shown(); }
  QAbstractButton* createButton() const { return create_; }

 private:
  void removeAll();
  void add(QWidget* widget);
  void addCaption(const std::string& text, int above);
  void create();

  const ModelParts& parts_;
  Workspace& workspace_;
  QVBoxLayout* column_;
  SearchLook look_;
  KeyedWidgets<ProjectRow> cards_;
  KeyedWidgets<PausedRow> paused_;
  KeyedWidgets<FolderResultRow> folders_;
  std::vector<QWidget*> transient_;
  QAbstractButton* create_ = nullptr;
};

}  // namespace murvo
