#pragma once
// A project's file browser: the newest files or the folder tree, a search over all file paths, a click that
// opens a file, and a context menu to open, show in the file manager or copy the path; all of it by keyboard as
// well. `FileBrowserPopover` shows it in a popup window under the control that asked for it.
#include <QList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Files/FileBrowserPresenter.hpp"

class QAbstractButton;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace murvo {

class SymbolView;
class Workspace;

// What the rows do with an item: open it as far as it may be opened, show it, copy its path.
class FileActions {
 public:
  FileActions(Workspace& workspace, std::string root) : workspace_(workspace), root_(std::move(root)) {}
  void open(const std::string& path) const;
  void reveal(const std::string& path) const;
  void copyPath(const std::string& path) const;
  // "Open", "Show in file manager", "Copy path" for the item.
  QMenu* contextMenu(const std::string& path, QWidget* parent) const;
  const std::string& root() const { return root_; }

 private:
  Workspace& workspace_;
  std::string root_;
};

// A row of the list that stands for an item of the project: Tab reaches it and a screen reader reads it by its
// name; a click, Enter or Space does what the row is for, and a right-click, the menu key or Shift+F10 offers the
// item's menu.
class ItemRow : public FlatButton {
  Q_OBJECT
 public:
  ItemRow(std::string path, const FileActions& actions, Action action, QWidget* parent = nullptr);

 protected:
  // A row shown again for another item.
  void setPath(std::string path) { path_ = std::move(path); }
  void paintEvent(QPaintEvent*) override {}
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void offerMenu(const QPoint& globalPosition);

  std::string path_;
  const FileActions& actions_;
};

class FileRow : public ItemRow {
  Q_OBJECT
 public:
  FileRow(const FileEntry& entry, bool showPath, int indent, const FileActions& actions, QWidget* parent = nullptr);
  const FileEntry& entry() const { return entry_; }
  // The inset of the row's icon from the row's leading edge.
  int iconInset() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FileEntry entry_;
};

class FolderChildren;

// The two list modes side by side, the chosen one on a card. While the picker is enabled a click chooses a mode, and
// so do Space and Enter on the one the keys reached; Tab reaches the chosen one and the arrows choose its neighbour.
// A screen reader reads the modes as radio buttons.
class ModePicker : public QWidget {
  Q_OBJECT
 public:
  explicit ModePicker(std::function<void(FileBrowser::Mode)> choose, QWidget* parent = nullptr);
  void setLook(FileBrowser::Mode mode, std::vector<QString> titles);
  // The segment of the mode with this index.
  QAbstractButton* segment(int index) const { return segments_.at(index); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QAbstractButton*> segments_;
};

class FolderRow : public QWidget {
  Q_OBJECT
 public:
  FolderRow(const FileEntry& entry, int depth, const FileActions& actions, QWidget* parent = nullptr);
  const FileEntry& entry() const { return entry_; }
  bool expanded() const { return children_ != nullptr; }
  void toggle();
  FolderChildren* children() const { return children_; }
  // The folder's own line above its children: a click or a key on it opens or closes the folder.
  ItemRow* line() const { return line_; }
  int iconInset() const;

 private:
  void nameLine();

  FileEntry entry_;
  int depth_;
  const FileActions& actions_;
  ItemRow* line_;
  SymbolView* chevron_;
  FolderChildren* children_ = nullptr;
};

// One level of the folder tree: a spinner until the folder is listed on a background thread, then its rows.
class FolderChildren : public QWidget {
  Q_OBJECT
 public:
  FolderChildren(std::string path, int depth, const FileActions& actions, QWidget* parent = nullptr);
  bool loaded() const { return loaded_; }
  std::vector<FolderRow*> folders() const;
  std::vector<FileRow*> files() const;

 signals:
  void listed();

 private:
  void show(std::vector<FileEntry> children);

  int depth_;
  const FileActions& actions_;
  QVBoxLayout* column_;
  QWidget* spinner_;  // the row of the spinner
  bool loaded_ = false;
};

class FileBrowserView : public QWidget {
  Q_OBJECT
 public:
  FileBrowserView(std::string projectName, std::string root, Workspace& workspace, QWidget* parent = nullptr);

  static constexpr int width = 380;
  static constexpr int listHeight = 380;

  FileIndex& index() { return *index_; }
  FileBrowser::Mode mode() const { return mode_; }
  void setMode(FileBrowser::Mode mode);
  QLineEdit* queryField() const { return query_; }
  ModePicker* modePicker() const { return picker_; }
  // The rows of the flat list in their order (empty while the tree shows).
  std::vector<FileRow*> flatRows() const;
  FolderChildren* tree() const { return tree_; }
  TextLabel* hint() const { return hint_; }
  QWidget* readingLine() const { return reading_; }
  TextLabel* footer() const { return footer_; }
  QWidget* folderButton() const { return folderButton_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void refresh();
  void showFlatRows(const std::vector<const FileEntry*>& entries);

  FileActions actions_;
  FileIndex* index_;
  FileBrowser::Mode mode_ = FileBrowser::Mode::recent;
  ModePicker* picker_ = nullptr;
  QLineEdit* query_;
  QWidget* folderButton_ = nullptr;
  QScrollArea* scroll_;
  QWidget* flat_;
  QVBoxLayout* flatColumn_;
  std::map<std::string, FileRow*> rows_;
  FolderChildren* tree_ = nullptr;
  QVBoxLayout* treeHolder_;
  TextLabel* hint_;
  QWidget* reading_;
  TextLabel* footer_;
  bool scanned_ = false;
};

// The browser in a popup window under `anchor` (closed by a click outside it or Escape); a new browser with
// a new scan each time.
class FileBrowserPopover : public QWidget {
  Q_OBJECT
 public:
  static FileBrowserPopover* open(const std::string& projectName, const std::string& root, QWidget* anchor,
                                  Workspace& workspace);
  FileBrowserView* browser() const { return browser_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  FileBrowserPopover(const std::string& projectName, const std::string& root, Workspace& workspace);
  FileBrowserView* browser_;
};

}  // namespace murvo
