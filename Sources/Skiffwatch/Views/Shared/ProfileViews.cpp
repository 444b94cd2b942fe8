/*
 * Builds the menus and the combo box through which a start profile is chosen. Titles and ids come
 * from the presenter functions, computed from the current configuration whenever a menu is filled
 * or the picker refreshed. A chosen menu entry goes straight to the session control, while a
 * choice in the picker is written to the settings as the project's pinned profile. The picker
 * listens for configuration changes and rebuilds itself, so it follows edits made elsewhere too.
 */
#include "Skiffwatch/Views/Shared/ProfileViews.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>

#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/WheelGuard.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"

namespace murvo {

namespace {

constexpr qreal rowSize = 11.5;

}  // namespace

void addProfileEntries(QMenu& menu, const SettingsState& settings, SessionControl& session, const std::string& path,
                       bool newSession) {
  for (const ProfileMenuEntry& entry : profileMenuEntries(settings.config(), newSession)) {
    if (!entry.profileId) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(entry.title));
    // The lambda runs after this loop and possibly after the caller's string is gone, so path and
    // id are copied; only the session is held by reference. With the session as context object, Qt
    // drops the connection when the session is destroyed.
    QObject::connect(action, &QAction::triggered, &session, [&session, path, newSession, id = *entry.profileId] {
      if (newSession) session.newSession(path, id);
      else session.resume(path, id);
    });
  }
}

void offerProfileMenu(QWidget& button, const SettingsState& settings, SessionControl& session,
                      std::function<std::string()> path, bool newSession) {
  button.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&button, &QWidget::customContextMenuRequested, &button,
                   [&button, &settings, &session, path = std::move(path), newSession](const QPoint& at) {
                     // popup() returns at once, so the menu must outlive this handler; it deletes
                     // itself on closing. The entries are read afresh for each click.
                     auto menu = new QMenu(&button);
                     menu->setAttribute(Qt::WA_DeleteOnClose);
                     addProfileEntries(*menu, settings, session, path(), newSession);
                     menu->popup(button.mapToGlobal(at));
                   });
}

ProjectProfilePicker::ProjectProfilePicker(SettingsState& settings, std::string path, QWidget* parent)
    : QWidget(parent), settings_(settings), path_(std::move(path)), picker_(new QComboBox) {
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto label = new TextLabel(QString::fromStdString(profilePickerLabel()), &Theme::fg3);
  label->setFont(Fonts::system(rowSize));
  row->addWidget(label, 0, Qt::AlignVCenter);
  picker_->setFont(Fonts::system(rowSize));
  takeWheelOnlyWithFocus(picker_);
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(picker_, 0, Qt::AlignVCenter);
  readComboBoxWithLabel(*label, *picker_);
  row->addStretch(1);
  // activated fires only for a choice made by the user, so refilling the box in refresh() writes
  // nothing back.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    settings_.setProjectProfile(pinnedProfile(picker_->itemData(index).toString().toStdString()), path_);
  });
  connect(&settings_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::config) refresh();
  });
  refresh();
}

void ProjectProfilePicker::setPath(const std::string& path) {
  path_ = path;
  refresh();
}

// A pinned id that names no profile selects nothing until the user picks again.
void ProjectProfilePicker::refresh() {
  QSignalBlocker quiet(picker_);
  picker_->clear();
  for (const ProfileOption& option : profilePickerOptions(settings_.config()))
    picker_->addItem(QString::fromStdString(option.title), QString::fromStdString(option.value));
  // findData gives -1 for an unknown value, and index -1 leaves the box without a selection.
  picker_->setCurrentIndex(picker_->findData(QString::fromStdString(profilePickerValue(settings_.config(), path_))));
}

}  // namespace murvo
