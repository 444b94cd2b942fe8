#pragma once
// The settings window's content: one scrolling grouped form of ten sections bound to the model's
// configuration. Every control writes one field of the configuration or calls one model operation; the form
// saves each new configuration value once, and rebuilds its texts when the interface language changes. The window
// opens with the focus on the form's first control, Tab goes through the form as it reads; Escape and Ctrl+W close
// the window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Skiffwatch/Model/ModelValue.hpp"
#include "Skiffwatch/Views/Settings/SettingsPresenter.hpp"

class QScrollArea;
class QVBoxLayout;

namespace murvo {

struct ModelParts;
class FormSection;
class TextLabel;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 540;
  static constexpr int height = 760;

  explicit SettingsView(const ModelParts& parts, QWidget* parent = nullptr);

  // The section headers as shown, top to bottom.
  std::vector<std::string> sectionHeaders() const;
  // The text of the last installer operation started here.
  const std::string& report() const { return report_; }
  bool launchAtLogin() const { return launchAtLogin_; }
  QSize sizeHint() const override { return {width, height}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void build();
  void startOnTheFirstControl();
  void refresh();
  void modelChanged(ModelValue value);
  void edit(const std::function<void(WayfellConfig&)>& change);
  void setReport(std::string text);
  // Calls `read` now and on every later refresh.
  void bind(std::function<void()> read);

  FormSection* projectFolders();
  FormSection* display();
  FormSection* startProfiles();
  FormSection* tokens();
  FormSection* arrangeTerminals();
  FormSection* phone();
  FormSection* terminal();
  FormSection* integration();
  FormSection* general();
  void addUsageLimits(FormSection& section);

  const ModelParts& parts_;
  ConfigSaveRule saveRule_;
  std::string report_;
  bool launchAtLogin_ = false;
  QScrollArea* scroll_;
  QPointer<QWidget> content_;
  std::vector<FormSection*> sections_;
  std::vector<std::function<void()>> readers_;
};

}  // namespace murvo
