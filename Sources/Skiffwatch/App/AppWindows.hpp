#pragma once
// The application's own windows besides the panel: settings, the setup assistant, the about window and the
// note on updates. Each is made on first use and kept; closing only hides it, and showing it again brings the
// same window to the front. Each opens beside the window it comes from (the settings beside the panel, the others
// beside the settings while they are shown), whole on that display, and goes back whole onto a display when the
// displays change. Escape and Ctrl+W close each as its close button does. A change of the interface language reaches
// their texts.
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

class QColor;
class QDialog;
class QLabel;

namespace murvo {

class AppModel;
class DisplayWatch;

class AppWindows {
 public:
  explicit AppWindows(AppModel& model);
  // The floating panel, which the windows open beside.
  void setPanel(QWidget* panel) { panel_ = panel; }
  ~AppWindows();
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  void showSettings();
  void showOnboarding();
  void showAbout();
  // Updates come with the system's packages: this application never downloads and runs code itself.
  void showUpdateNote();
  // Writes the kept windows' titles and the about window's texts in the interface language of now.
  void retranslate();

  QWidget* settingsWindow() const { return settings_; }
  QWidget* onboardingWindow() const { return onboarding_; }
  QWidget* aboutWindow() const;

  // The settings window's title in the interface language.
  static QString settingsTitle();
  // The about window's credits (rich text), centred, in the interface language, the link in `linkColour`.
  static QString aboutCredits(const QColor& linkColour);

 private:
  static void bringToFront(QWidget& window);
  // Brings `window` to the front; from hidden, it first gets at most `wanted` (none: its size stays) and a place
  // beside `origin`, which gets the keyboard back when `window` goes while it has it.
  static void open(QWidget& window, const QSize& wanted, const QWidget* origin);
  // The window while it is shown, else none.
  static const QWidget* shown(const QWidget* window);

  // Every shown window of its own (the settings, a sheet opened from them), put whole onto a display.
  static void keepOnDisplays();

  AppModel& model_;
  std::unique_ptr<DisplayWatch> displayWatch_;
  QPointer<QWidget> panel_;
  QPointer<QWidget> settings_;
  QPointer<QWidget> onboarding_;
  QPointer<QDialog> about_;
  QPointer<QLabel> aboutCredits_;
  QPointer<QWidget> updateNote_;
};

}  // namespace murvo
