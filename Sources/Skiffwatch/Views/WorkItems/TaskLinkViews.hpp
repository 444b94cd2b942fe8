#pragma once
// Status texts with their links made clickable: `LinkedTextView` (the text with links and code spans inside it)
// and `TaskLinkChips` (a wrapping row of `LinkChip` buttons). Every click goes through `TaskLinkActions`.
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkPresenter.hpp"

class QMenu;
class QTextDocument;

namespace murvo {

namespace TaskLinkActions {
// Does what the outcome says through the desktop.
void run(const Outcome& outcome, Workspace& workspace);
}  // namespace TaskLinkActions

// The rich text laid out at `width` as a `LinkedTextView` lays it out, and the number of lines it took.
std::unique_ptr<QTextDocument> laidOutRichText(const QString& html, const QFont& font, int width);
int lineCount(const QTextDocument& document);

// A status text at `size` px with its links and code spans in place; it wraps, up to `lineLimit` lines when one is
// set (the last one ends in "…"). A click on a link acts through `TaskLinkActions::forUrl` with `base` as the
// project whose files may open; a click beside the links goes on to the widget below.
class LinkedTextView : public WrappingLabel {
  Q_OBJECT
 public:
  LinkedTextView(const std::string& text, std::optional<std::string> base, qreal size, QWidget* parent = nullptr,
                 Workspace& workspace = Workspace::desktop());

  void setText(const std::string& text, std::optional<std::string> base);
  void setLineLimit(std::optional<int> limit);
  std::optional<int> lineLimit() const { return limit_; }
  // The look of the running text: its colour, weight and a line through it (done todo items).
  void setLook(std::optional<ThemeColor> color, QFont::Weight weight, bool struckThrough);
  const std::string& source() const { return text_; }
  // The text as shown now, without markup ("…" at the end when the line limit cut it).
  QString shownText() const;
  // What a click on `url` does; the tests click through it.
  void activate(const QString& url);

  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The rich text shown at one width, and its height there when a line limit holds.
  struct Shown {
    QString html;
    int height = 0;
  };

  void render();
  // The whole text as rich text, kept until the text, limit, font or palette change.
  const QString& wholeHtml() const;
  // What is shown at `width`: all of the text, or as much as fits into the line limit; kept for each width.
  const Shown& shownAt(int width) const;
  Shown shownFor(int width) const;  // worked out anew
  // The height of what is shown at `width`, kept for each width.
  int heightAt(int width) const;
  std::optional<int> heightFromWholeText(int width) const;
  bool linkAt(const QPoint& point) const;

  std::string text_;
  std::optional<std::string> base_;
  qreal size_;
  Workspace& workspace_;
  std::optional<int> limit_;
  mutable std::map<int, Shown> shownAt_;  // by width, until the text, limit, font or palette change
  mutable std::map<int, int> heightAt_;   // by width, where the text shown there was not worked out
  mutable std::optional<QString> wholeHtml_;
  mutable std::optional<qreal> fontLine_;  // a line of the font alone with its "…", until the font changes; 0: no "…"
  bool rendering_ = false;
};

// One link as a small button: an icon and the label, 21 high and at most 230 wide; a click opens or copies,
// a command shows "Copied" for 1.2 seconds; the context menu offers open, show and copy.
class LinkChip : public FlatButton {
  Q_OBJECT
 public:
  LinkChip(TaskLink link, std::optional<std::string> base, QWidget* parent = nullptr,
           Workspace& workspace = Workspace::desktop());

  static constexpr int height = 21;
  static constexpr int maxWidth = 230;
  static constexpr int flashMs = 1200;

  const TaskLink& link() const { return link_; }
  bool copied() const { return copied_; }
  // The context menu's entries with their actions (the widget's own menu shows exactly these).
  QMenu* makeMenu(QWidget* parent);
  void flashCopied();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void perform();

  TaskLink link_;
  std::optional<std::string> base_;
  Workspace& workspace_;
  bool copied_ = false;
};

// The links of a card's texts as chips, left to right, wrapping, 4 apart; empty (no height) without links.
class TaskLinkChips : public QWidget {
  Q_OBJECT
 public:
  explicit TaskLinkChips(QWidget* parent = nullptr, Workspace& workspace = Workspace::desktop());

  // `links` from `chipLinks`; `base` the project folder. Chips are kept while the links stay the same.
  void setLinks(const std::vector<TaskLink>& links, const std::optional<std::string>& base);
  std::vector<LinkChip*> chips() const;

 private:
  Workspace& workspace_;
  std::vector<TaskLink> links_;
  std::optional<std::string> base_;
};

}  // namespace murvo
