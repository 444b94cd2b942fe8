#pragma once
// The full panel: the header, the tab bar, the machine filter while servers are on, the search field while it is
// open, a hairline and the current tab; over it the toast, the toolbar, the resize grip and the signal edge.
// `RootView` shows it or the narrow strip by the panel mode, themed, rebuilt per language.
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/ColorScheme.hpp"

class QScrollBar;
class QStackedWidget;

namespace murvo {

struct ModelParts;
class NarrowView;
class ResizeGrip;
class SearchField;
class SheetPicker;
class SignalEdge;
class Themed;
class ToastView;
class Toolbar;
class WideHeader;

class WideView : public QWidget {
  Q_OBJECT
 public:
  explicit WideView(const ModelParts& parts, QWidget* parent = nullptr);

  static constexpr QSize minimum{360, 300};

  WideHeader* header() const { return header_; }
  SheetPicker* picker() const { return picker_; }
  // The search field, once the search first opened.
  SearchField* search() const { return search_; }
  ToastView* toast() const { return toast_; }
  Toolbar* toolbar() const { return toolbar_; }
  QWidget* currentSheetView() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void giveFocusBackAfterSearch();
  void showSheet(Sheet sheet);
  void placeFloating();

  const ModelParts& parts_;
  WideHeader* header_;
  SheetPicker* picker_;
  QWidget* searchRow_;
  QWidget* machineRow_;  // the machine filter, above the project list while a server is enabled
  SearchField* search_ = nullptr;
  QPointer<QWidget> focusBeforeSearch_;  // the control that had the focus when the search opened
  QStackedWidget* sheets_;
  std::array<bool, std::size(allSheets)> built_{};
  ToastView* toast_;
  Toolbar* toolbar_;
  QWidget* grip_;
};

class RootView : public QWidget {
  Q_OBJECT
 public:
  // `fixedScheme` pins light or dark (snapshots); otherwise the application's scheme applies.
  explicit RootView(const ModelParts& parts, std::optional<ColorScheme> fixedScheme = std::nullopt,
                    QWidget* parent = nullptr);

  Themed* themed() const { return themed_; }
  WideView* wide() const { return wide_; }
  NarrowView* narrow() const { return narrow_; }
  // The panel was given the keyboard from outside (a later start, the tray's menu): the field or the control that
  // the keys last chose has the focus again, else the first control in reading order, with its ring.
  void takeKeyboard();

 protected:
  // Tab and Shift+Tab go through the controls in reading order.
  bool focusNextPrevChild(bool next) override;

 private:
  void build();
  void showMode();
  QScrollBar* shownScrollBar() const;
  void scrollShown(int offset);
  QString focusedFieldName() const;
  void focusField(const QString& name);
  std::optional<std::size_t> keysFocusPlace() const;
  void focusStop(std::size_t place);
  void focusModeButton();

  const ModelParts& parts_;
  std::optional<ColorScheme> fixedScheme_;
  Themed* themed_ = nullptr;
  QWidget* surface_ = nullptr;
  WideView* wide_ = nullptr;
  NarrowView* narrow_ = nullptr;
};

}  // namespace murvo
