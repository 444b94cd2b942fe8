/*
 * Builds the popover's widgets once and then redraws its folder list from three inputs: the typed
 * text, the machine and the profile id. Edits of the text or the machine go through refreshList,
 * which computes the matching folders and the create title, stores them and has showRows rebuild
 * the rows. Model changes take the same path but keep the scroll position and skip the rebuild
 * when nothing differs. The profile does not affect the list and is read only when a session
 * starts. Each show resets the inputs before anything is refreshed.
 */
#include "Skiffwatch/Views/Toolbar/StartProjectView.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WheelGuard.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"
#include "Skiffwatch/Views/Shared/SheetParts.hpp"

namespace murvo {

namespace {

constexpr int viewWidth = 330;
constexpr int listHeight = 320;
constexpr qreal dividerOpacity = 0.4;

// A hairline under a folder row, in `line` at 40 %.
class RowDivider : public QWidget {
 public:
  RowDivider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor color = Theme::of(this).line;
    // The theme colour's own alpha is scaled, not replaced: 0.5 becomes 0.2.
    color.setAlphaF(color.alphaF() * dividerOpacity);
    QPainter(this).fillRect(rect(), color);
  }
};

// A label and a menu-style picker at 11.5 px.
QWidget* pickerRow(const std::string& label, QComboBox* picker) {
  // The holder is made without a parent; adding it to the caller's layout gives it one, and with
  // it an owner.
  auto holder = new QWidget;
  auto layout = row(holder, 8);
  auto text = new TextLabel(qtext(label));
  text->setFont(Fonts::system(11.5));
  picker->setFont(Fonts::system(11.5));
  layout->addWidget(text);
  layout->addWidget(picker, 1);
  readComboBoxWithLabel(*text, *picker);
  return holder;
}

// Fills `picker` with `choices` and selects `value`, without reporting it as the user's choice.
void fill(QComboBox* picker, const std::vector<StartChoice>& choices, const std::string& value) {
  // Clearing and refilling moves the current index, which would otherwise emit currentIndexChanged
  // for each step.
  QSignalBlocker quiet(picker);
  picker->clear();
  for (const StartChoice& choice : choices) picker->addItem(qtext(choice.title), qtext(choice.value));
  // findData returns -1 for a value that is not among the choices, which leaves the picker without
  // a selection. refreshPickers relies on this to notice a missing profile.
  picker->setCurrentIndex(picker->findData(qtext(value)));
}

}  // namespace

StartProjectView::StartProjectView(const ModelParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts), profileId_(autoProfile), machine_(localMachineId) {
  // The widgets must exist before the connection below, since its handler uses them. With `this`
  // as context, the connection ends when the view is destroyed.
  build();
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    if (value == config) refreshPickers();
    // Passing false marks this as a change the user did not make here, so the list is not moved to
    // its top.
    if (value == config || value == allFolders || value == items) refreshList(false);
  });
}

void StartProjectView::build() {
  StartViewTexts texts = startViewTexts();
  setFixedWidth(viewWidth);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  machinePicker_ = new QComboBox;
  takeWheelOnlyWithFocus(machinePicker_);
  machineRow_ = pickerRow(texts.machine, machinePicker_);
  column->addWidget(machineRow_);
  // `activated` fires on the user's choice only, so refilling the picker from code does not come
  // back here. The item's data is the machine id that fill stored.
  connect(machinePicker_, &QComboBox::activated, this, [this](int index) {
    machine_ = machinePicker_->itemData(index).toString().toStdString();
    refreshList(true);
  });

  search_ = new QLineEdit;
  search_->setPlaceholderText(qtext(texts.placeholder));
  search_->setAccessibleName(purposeOf(search_->placeholderText()));
  search_->setClearButtonEnabled(false);
  column->addWidget(search_);
  // Focus given to the popover as a whole lands in the search field.
  setFocusProxy(search_);
  // Unlike `activated`, textChanged also fires when code changes the text, which is why showEvent
  // blocks it while clearing.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    query_ = text.toStdString();
    refreshList(true);
  });

  profilePicker_ = new QComboBox;
  takeWheelOnlyWithFocus(profilePicker_);
  column->addWidget(pickerRow(texts.profile, profilePicker_));
  connect(profilePicker_, &QComboBox::activated, this,
          [this](int index) { profileId_ = profilePicker_->itemData(index).toString().toStdString(); });

  // This hint and listPart_ take turns: refreshList shows exactly one of them, depending on
  // whether a project root is configured.
  noRoot_ = new QWidget;
  auto hint = new QVBoxLayout(noRoot_);
  hint->setContentsMargins(0, 0, 0, 0);
  hint->setSpacing(8);
  auto noRootText = new WrappingLabel(qtext(texts.noRoot), &Theme::fg2);
  noRootText->setFont(Fonts::system(11));
  hint->addWidget(noRootText);
  hint->addWidget(new SmallButton(qtext(texts.openSettings), std::nullopt, std::nullopt,
                                  [this] {
                                    // Emitted first, so directly connected listeners have handled
                                    // the closing before the settings hook runs.
                                    emit finished();
                                    parts_.view.hooks.onOpenSettings();
                                  }),
                  0, Qt::AlignLeft);
  column->addWidget(noRoot_);

  listPart_ = new QWidget;
  auto list = new QVBoxLayout(listPart_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  scroll_ = new QScrollArea;
  scroll_->setFixedHeight(listHeight);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A permanent scroll bar keeps the rows' width the same whether or not the list overflows.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The list around the rows, an unnamed filler to a screen reader, is no Tab stop: Tab goes from row to row, and the
  // list scrolls to the button it reaches.
  scroll_->setFocusPolicy(Qt::NoFocus);
  listContent_ = new QWidget;
  auto rows = new QVBoxLayout(listContent_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // The stretch takes the spare height, so a short list stays at the top. showRows removes it with
  // the old rows and adds a new one at the end.
  rows->addStretch(1);
  scroll_->setWidget(listContent_);
  listContent_->setAutoFillBackground(false);  // the scroll area turned it on
  scroll_->viewport()->setAutoFillBackground(false);
  list->addWidget(scroll_);
  auto usage = new WrappingLabel(qtext(texts.hint), &Theme::fg2);
  usage->setFont(Fonts::system(10));
  list->addWidget(usage);
  column->addWidget(listPart_);

  refreshPickers();
  refreshList(true);
}

void StartProjectView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reset by hand, because the blocked signal below does not update query_.
  query_.clear();
  profileId_ = std::string(autoProfile);
  machine_ = std::string(localMachineId);
  // The panel's filter overrides the local default only when it names a known machine.
  if (auto chosen = preselectedMachine(parts_.panel.machineFilter(), parts_.machines.all())) machine_ = *chosen;
  {
    QSignalBlocker quiet(search_);
    search_->clear();
  }
  // The pickers and the list read the fields reset above, so both refreshes have to come after
  // them.
  refreshPickers();
  refreshList(true);
  search_->setFocus();
  // With no folders known yet, a refresh is requested. A later allFolders change reaches the list
  // through the constructor's connection.
  if (parts_.projects.allFolders().empty()) parts_.view.refreshSlow();
}

void StartProjectView::refreshPickers() {
  // With one machine the row is only hidden; its picker is still filled, so it is ready once a
  // second machine appears.
  machineRow_->setVisible(parts_.machines.multiple());
  fill(machinePicker_, machineChoices(parts_.machines.all()), machine_);
  fill(profilePicker_, startProfileChoices(parts_.settings.config()), profileId_);
  if (profilePicker_->currentIndex() < 0) {  // the chosen profile was deleted meanwhile
    profileId_ = std::string(autoProfile);
    // Index 0 is the automatic choice, matching the id just set. Setting the index does not emit
    // `activated`, so the profile handler is not called.
    profilePicker_->setCurrentIndex(0);
  }
}

void StartProjectView::refreshList(bool fromTop) {
  // The folder list is still computed while the hint is shown, so listed_ stays current behind it.
  bool noRoot = parts_.settings.config().projectRoots.empty();
  noRoot_->setVisible(noRoot);
  listPart_->setVisible(!noRoot);
  auto onMachine = foldersOnMachine(parts_.machines.multiple(), parts_.projects.allFolders(),
                                    parts_.projects.startFolders(), machine_);
  std::vector<ProjectRef> listed = filteredFolders(onMachine, query_);
  // Stays empty when nothing can be created. With folders "alpha" and "beta", typing "alp" lists
  // "alpha" and, if the name is valid, offers to create "alp" as well; typing "ALPHA" lists
  // "alpha" without the offer.
  std::optional<std::string> createTitle;
  if (offersCreate(query_, exactFolderMatch(onMachine, query_), machine_))
    createTitle = createFolderTitle(*ProjectActions::newProjectName(query_));
  // A change of the model elsewhere leaves the list alone when it would show the same rows; changed rows are made
  // in place, so the list keeps its scroll position.
  if (!fromTop && listed == listed_ && createTitle == createTitle_) return;
  // Both fields are stored before showRows, which takes its rows from them, and they are what the
  // next call compares against.
  listed_ = std::move(listed);
  createTitle_ = std::move(createTitle);
  showRows();
  if (fromTop) scroll_->verticalScrollBar()->setValue(0);
}

void StartProjectView::showRows() {
  StartViewTexts texts = startViewTexts();
  // These pointers refer to rows about to be deleted, so they are dropped first and the accessors
  // cannot hand them out.
  rowButtons_.clear();
  create_ = nullptr;
  // The cast holds because build gives listContent_ a QVBoxLayout.
  auto column = static_cast<QVBoxLayout*>(listContent_->layout());
  // The old rows go later: one of their buttons may be what led here.
  while (QLayoutItem* old = column->takeAt(0)) {
    // The closing stretch is a layout item without a widget, hence the check.
    if (QWidget* row = old->widget()) {
      // Deletion waits for the event loop; hidden at once, the old row does not show beside the
      // new ones until then.
      row->hide();
      row->deleteLater();
    }
    // takeAt hands over the layout item, and deleting it does not delete the widget it held.
    delete old;
  }
  // Shown at once: the list has its full height at once, so the scroll position holds while rows change.
  auto add = [column](QWidget* row) {
    column->addWidget(row);
    row->show();
  };
  // Without a title create_ stays null, so createButton returns null whenever there is no offer.
  if (createTitle_) {
    auto title = new TextLabel(qtext(*createTitle_));
    title->setFont(Fonts::system(11.5));
    create_ = rowButton({new SymbolView("folder.badge.plus", 11.5, &Theme::fg2), title}, 4, QMargins(0, 5, 0, 5),
                        [this] { createFolder(); });
    add(create_);
  }
  for (const ProjectRef& folder : listed_) {
    auto line = new QWidget;
    auto layout = row(line, 6);
    layout->setContentsMargins(0, 3, 0, 3);
    auto name = new ElidedText(Qt::ElideMiddle, 12, std::nullopt);
    name->setFullText(qtext(folder.name));
    // The stretch gives the name all the width the buttons leave, and a longer name is shortened
    // in the middle.
    layout->addWidget(name, 1);
    layout->addSpacing(4);
    // The lambdas capture a copy of the folder, since listed_ may be replaced while the button
    // still exists.
    auto resume =
        new SmallButton(qtext(texts.resume), std::nullopt, std::nullopt, [this, folder] { start(folder, true); });
    auto fresh =
        new SmallButton(qtext(texts.fresh), std::nullopt, std::nullopt, [this, folder] { start(folder, false); });
    // Said with their folder, so that the rows read apart: "Resume, project alpha".
    const QString project = qtext("Projekt", "project");
    nameForReaders(resume, ofItem(resume->text(), project, qtext(folder.name)));
    nameForReaders(fresh, ofItem(fresh->text(), project, qtext(folder.name)));
    layout->addWidget(resume);
    layout->addWidget(fresh);
    // One pair per listed folder, in the same order, so an index into listed_ fits here too. The
    // create row is not counted.
    rowButtons_.emplace_back(resume, fresh);
    add(line);
    add(new RowDivider);
  }
  column->addStretch(1);
}

// `at` throws std::out_of_range for an index past the listed folders, and so does newButton.
QAbstractButton* StartProjectView::resumeButton(std::size_t index) const { return rowButtons_.at(index).first; }
QAbstractButton* StartProjectView::newButton(std::size_t index) const { return rowButtons_.at(index).second; }

void StartProjectView::start(const ProjectRef& folder, bool resume) {
  // Read at the click, so a profile chosen after the rows were built still applies.
  auto profile = pinnedProfile(profileId_);
  if (resume) parts_.session.resume(folder.path, profile);
  else parts_.session.newSession(folder.path, profile);
  emit finished();
}

void StartProjectView::createFolder() {
  // The text still agrees with the button's title, because each change of query_ recomputes the
  // title and rebuilds the rows.
  parts_.projectActions.createProject(Text::trimWhitespaceAndNewlines(query_));
  emit finished();
}

}  // namespace murvo
