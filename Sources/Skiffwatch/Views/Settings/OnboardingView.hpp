#pragma once
// The setup assistant: five pages (welcome and language, project folders, the Claude Code integration, terminal
// control and login, how it works) above a footer with page dots, "Back" and the main button. Its state lives
// as long as the widget; finishing marks the configuration as set up, saves it and calls `onFinish`. Escape and
// Ctrl+W close its window as the window's close button does.
#include <functional>

#include <QImage>
#include <QWidget>

#include "Skiffwatch/Views/Settings/OnboardingPresenter.hpp"

class QPushButton;
class QVBoxLayout;

namespace murvo {

class SettingsState;

class OnboardingView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 560;
  static constexpr int height = 500;

  // `icon` draws the application's icon in the colour it is given, the text colour of the assistant's appearance.
  using Icon = std::function<QImage(const QColor& ink)>;
  OnboardingView(SettingsState& settings, std::function<void()> onFinish, int steps = Onboarding::defaultSteps,
                 Icon icon = {}, QWidget* parent = nullptr);

  const OnboardingState& state() const { return state_; }
  QPushButton* mainButton() const { return main_; }
  QPushButton* backButton() const { return back_; }
  // Runs the set-up of the integration page.
  void setUp();
  void finish();
  QSize sizeHint() const override { return {width, height}; }

 protected:
  // Return and Enter press the main button on every page, wherever the focus is.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void render();
  void focusAfterRender(bool onLanguage);
  void advance();
  QWidget* welcomePage();
  QWidget* foldersPage();
  QWidget* integrationPage();
  QWidget* permissionsPage();
  QWidget* donePage();

  SettingsState& settings_;
  std::function<void()> onFinish_;
  int steps_;
  Icon icon_;
  OnboardingState state_;
  QVBoxLayout* pageHolder_;
  QWidget* page_ = nullptr;
  QWidget* dots_;
  QPushButton* back_;
  QPushButton* main_;
};

}  // namespace murvo
