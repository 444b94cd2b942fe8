#pragma once
// The parts of a grouped form shared by the settings window and the setup assistant: a section (plain header,
// rounded group of rows, caption footer), a segmented picker, a labelled stepper, a bullet row, a caption, and the
// name a screen reader reads for a combo box without a label on show.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "Skiffwatch/Views/Controls/Labels.hpp"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;

namespace murvo {

// One section of a grouped form. Rows are added top to bottom inside a rounded box in the card colour.
class FormSection : public QWidget {
  Q_OBJECT
 public:
  explicit FormSection(const QString& header, QWidget* parent = nullptr);

  QString header() const;
  // Adds `row` to the box and returns it.
  template <class W>
  W* add(W* row) {
    addRow(row);
    return row;
  }
  // A short explanation under a switch: its own row, caption size, secondary colour.
  TextLabel* addExplanation(const QString& text);
  // The caption under the box.
  void setFooter(const QString& text);

 private:
  void addRow(QWidget* row);

  TextLabel* header_;
  QWidget* box_;
  QVBoxLayout* rows_;
  QVBoxLayout* outer_;
};

// A screen reader on this desktop names a combo box by its choice and reads what the box is for from the label whose
// buddy it is. Gives `name` to the box, to its field when it takes typing, and to such a label: the one beside it
// whose buddy it is already, else one kept out of sight beside it (made on the first call), for a row that shows no
// label. The box must be in its row already.
void nameComboBoxForReaders(QComboBox& box, const QString& name);
// A row that shows its label beside the box, in the same parent: the box is read with that label's text.
void readComboBoxWithLabel(QLabel& label, QComboBox& box);

// A caption-size text that wraps, in `color` (secondary by default).
WrappingLabel* caption(const QString& text, ThemeColor color = &Theme::fg2, QWidget* parent = nullptr);

// A label and a segmented choice of stored values; `chosen` is called with the value of a newly chosen segment.
class SegmentedPicker : public QWidget {
  Q_OBJECT
 public:
  using Choices = std::vector<std::pair<std::string, std::string>>;  // stored value, shown text
  SegmentedPicker(const QString& label, const Choices& choices, std::function<void(const std::string&)> chosen,
                  QWidget* parent = nullptr);
  void setValue(const std::string& value);
  std::optional<std::string> value() const;
  QAbstractButton* segment(const std::string& value) const;

 private:
  Choices choices_;
  QButtonGroup* group_;
};

// A label that shows the current value and a stepper within [minimum, maximum].
class LabelledStepper : public QWidget {
  Q_OBJECT
 public:
  LabelledStepper(std::function<std::string(std::int64_t)> label, int minimum, int maximum,
                  std::function<void(int)> stepped, QWidget* parent = nullptr);
  void setValue(std::int64_t value);
  QSpinBox* spinBox() const { return spin_; }
  QString text() const;

 private:
  std::function<std::string(std::int64_t)> label_;
  WrappingLabel* text_;
  QSpinBox* spin_;
};

// A symbol 18 wide in the accent colour beside a wrapping text, aligned on the first line.
QWidget* bulletRow(const std::string& symbol, const QString& text, QWidget* parent = nullptr);

// A project folder: its symbol, the path on one line shortened in the middle, and a button that removes it, which
// tells a screen reader the path.
QWidget* folderRow(const std::string& symbol, const std::string& path, std::function<void()> remove,
                   QWidget* parent = nullptr);

// A symbol and a caption side by side (a state such as "Set up" in green).
QWidget* stateLabel(const std::string& symbol, ThemeColor color, const QString& text, qreal size = 12,
                    QWidget* parent = nullptr);

// Shows `on` in a switch or box without announcing it: the model's value comes back, not the user's choice.
void setCheckedQuietly(QAbstractButton* box, bool on);

}  // namespace murvo
