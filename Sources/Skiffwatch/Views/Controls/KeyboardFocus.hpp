#pragma once
// Moving through a window by keyboard as it reads: the controls that take Tab in the order of their layouts (top to
// bottom, left to right), whatever order they were made in; and the focus ring a control draws only while the
// keys gave it the focus (Tab, Shift+Tab, an arrow, a shortcut), never after a click; and the keys that close a window.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QPainter;

namespace murvo {

// The shown, enabled controls inside `root` that take Tab, in reading order: each widget's layout in its order,
// then the children outside any layout (floating ones) by their place. A scroll area with such controls inside
// stands for them, not for itself.
std::vector<QWidget*> tabStops(const QWidget& root);

// Moves the keyboard focus inside `root` to the next (or previous) stop after the one holding it, wrapping round.
// False, and nothing moves, when the focus is not on one of the stops.
bool moveFocusInReadingOrder(const QWidget& root, bool next);

// Escape and Ctrl+W, wherever the focus is in the window of `content`, close that window as its close button does:
// by `close` when given, else by closing the window.
void closeWindowOnEscapeOrCtrlW(QWidget& content, std::function<void()> close = {});

// `field` answers Escape itself while `answers` says so (a reply field closes, a todo field drops what was typed):
// then Escape reaches it as a key press before a window's Escape shortcut would close the window around it.
void answerEscapeBeforeTheWindow(QWidget& field, std::function<bool()> answers);

// Gives `control` the focus as a key would: it shows its focus ring.
void focusByKeyboard(QWidget& control);

// Tab reaches a row of segments (checkable buttons, one of them chosen) at its chosen one, as it reaches a group of
// radio buttons; the arrows go to the others. While a control inside `row` holds the focus nothing changes: Tab
// leaves from the segment holding it (Qt moves the stop along with the focus). A click gives a segment the focus
// as before, or not, as its focus policy says.
void tabToChosenSegment(const QWidget& row, const QList<QAbstractButton*>& segments);

// A control notes how it got the focus, in its focusInEvent; a click or a program's choice clears the ring, unless a
// screen reader listens: then a program's focus may be the reader's "grab focus", and shows the ring.
void noteFocusReason(QWidget& control, Qt::FocusReason reason);
// The keys gave the control the focus it holds, or held last while its window was at the back.
bool focusCameFromKeys(const QWidget& control);
// The control holds the focus that keys gave it.
bool showsFocusRing(const QWidget& control);
// The ring: two pixels inside `rect`, rounded by `radius`, in the link colour.
void drawFocusRing(QPainter& painter, const QWidget& control, const QRectF& rect, qreal radius);

// Which focus a `FocusPlace` keeps: only one the keys gave (the panel, where a click leaves no ring to keep), or any
// (a form, whose controls show the focus however they got it).
enum class KeptFocus { keys, any };

// What a row stands for (a project), so that the focus follows it from a row that went to the row that stands for
// the same now (a project's card that became a paused row); empty for a row that stands for nothing.
using RowKey = std::function<std::string(const QWidget& row)>;

// The keyboard focus kept in its place while `root` is filled anew: made before, `restore` after. A control that
// held the focus and went or hid passes it to the stop at its place: within the same row when the row (a child of
// `rows`) is still there, else to the first stop of the row that stands for the same as it did (by `rowKey`), else at
// the same place among all of `root`'s stops. The focus comes back as it was given: with the ring only when the keys
// gave it.
class FocusPlace {
 public:
  explicit FocusPlace(QWidget& root, const QWidget* rows = nullptr, KeptFocus kept = KeptFocus::keys,
                      RowKey rowKey = {});
  void restore() const;

 private:
  static constexpr std::size_t noPlace = static_cast<std::size_t>(-1);
  const QWidget* successorRow() const;

  QPointer<QWidget> root_, focused_, row_;
  QPointer<const QWidget> rows_;
  RowKey rowKey_;
  std::string key_;              // what the focus's row stood for
  std::size_t index_ = noPlace;  // among all stops; noPlace while the keys' focus was elsewhere
  std::size_t indexInRow_ = 0;
  bool fromKeys_ = false;  // the keys gave the focus kept: the control at its place takes it with its ring
};

}  // namespace murvo
